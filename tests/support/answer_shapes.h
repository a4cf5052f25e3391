#pragma once
// Answers of hostile shapes, each under the JSON size cap: nested far deeper
// than any service nests, wider than any answer is, one long text or number;
// and a good answer with a deep value in place of each of its values in turn.

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <utility>
#include <string>
#include <vector>

namespace korvo::test::shapes {

// The issue seen with 200,000 levels: every later walk overflowed the stack.
inline constexpr int kCrashingLevels = 200'000;
// How deep each reader is fed.
inline constexpr int kReaderLevels = 100'000;

// `levels` lists inside one another: "[[[...]]]".
inline QByteArray deepArrays(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// `levels` maps inside one another: {"a":{"a":...{}}}.
inline QByteArray deepObjects(int levels)
{
    QByteArray text;
    text.reserve(qsizetype(levels) * 6 + 2);
    for (int i = 0; i < levels; ++i)
        text += "{\"a\":";
    text += "{}";
    text += QByteArray(levels, '}');
    return text;
}

// One map of `keys` distinct keys, as short as they can be: 10^6 of them fit
// in 8.3 MB.
inline QByteArray wideObject(int keys)
{
    // The printable ASCII characters that need no escape in a JSON text.
    std::string alphabet;
    for (char c = '#'; c <= '~'; ++c)
        if (c != '\\')
            alphabet += c;
    const auto base = int(alphabet.size());
    QByteArray text = "{";
    text.reserve(qsizetype(keys) * 9);
    int length = 1;
    long long inLength = 0; // keys of this length so far
    long long ofLength = base;
    for (int i = 0; i < keys; ++i, ++inLength) {
        if (inLength == ofLength) {
            ++length;
            inLength = 0;
            ofLength *= base;
        }
        std::string key(std::size_t(length), alphabet[0]);
        long long n = inLength;
        for (int at = length - 1; at >= 0; --at, n /= base)
            key[std::size_t(at)] = alphabet[std::size_t(n % base)];
        if (i > 0)
            text += ',';
        text += '"';
        text += key.c_str();
        text += "\":0";
    }
    text += '}';
    return text;
}

// A JSON text of `bytes` letters.
inline QByteArray longText(qsizetype bytes)
{
    return '"' + QByteArray(bytes, 'x') + '"';
}

// `answer` once for each value in it (nested ones included), with a list
// nested `levels` deep in that value's place.
inline std::vector<QByteArray> deepAtEachValue(const nlohmann::ordered_json &answer, int levels)
{
    static const std::string marker = "\"@deep@\"";
    std::vector<nlohmann::ordered_json::json_pointer> places;
    const nlohmann::ordered_json flat = answer.flatten();
    for (const auto &[path, value] : flat.items()) {
        // Each step of the path to a leaf, the leaf included, once.
        nlohmann::ordered_json::json_pointer pointer(path);
        while (!pointer.empty()) {
            if (std::find(places.begin(), places.end(), pointer) == places.end())
                places.push_back(pointer);
            pointer = pointer.parent_pointer();
        }
    }
    const QByteArray deep = deepArrays(levels);
    std::vector<QByteArray> answers;
    for (const auto &pointer : places) {
        nlohmann::ordered_json changed = answer;
        changed[pointer] = "@deep@";
        QByteArray text = QByteArray::fromStdString(changed.dump());
        text.replace(QByteArray::fromStdString(marker), deep);
        answers.push_back(std::move(text));
    }
    return answers;
}

// A row of answer readers, given its result for an answer body as `outcome`
// (what it returns and does, as text): the same for every shape as for
// `unreadable` (a body that is no JSON). `good` is a body the row reads.
template <class Outcome>
void expectEveryShapeRead(Outcome outcome, const QByteArray &unreadable, const QByteArray &good, const std::string &where)
{
    const std::string expected = outcome(unreadable);
    std::vector<std::pair<std::string, QByteArray>> shapes = {
        {"deep lists", deepArrays(kCrashingLevels)},
        {"deep maps", deepObjects(kCrashingLevels)},
        {"a map of 10^6 keys", wideObject(1'000'000)},
        {"a text of 7 MB", longText(7 << 20)},
        {"a number of 7 MB", QByteArray(7 << 20, '9')},
    };
    const auto parsed = nlohmann::ordered_json::parse(good.toStdString(), nullptr, false);
    int place = 0;
    for (QByteArray &body : deepAtEachValue(parsed, kReaderLevels))
        shapes.emplace_back("deep at value " + std::to_string(place++), std::move(body));
    for (const auto &[shape, body] : shapes)
        EXPECT_EQ(outcome(body), expected) << where << " / " << shape;
}

// The same for a row of a calls table whose cases (name, answer) include one
// named "not JSON" (rows without one parse no JSON): `outcome` gets the status
// and the body to answer with; the first case is the good one.
template <class Cases, class Outcome>
void expectEveryShapeRead(const Cases &cases, const std::string &where, Outcome outcome)
{
    for (const auto &unreadable : cases) {
        if (std::string(unreadable.name) != "not JSON")
            continue;
        const int status = unreadable.answer.status;
        expectEveryShapeRead([&](const QByteArray &body) { return outcome(status, body); }, unreadable.answer.body,
                             std::begin(cases)->answer.body, where);
    }
}

} // namespace korvo::test::shapes
