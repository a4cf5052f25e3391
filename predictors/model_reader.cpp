/*
 * Builds a tree or k-nearest-neighbour classifier from JSON text through nlohmann's SAX interface,
 * without building a document. ModelSax registers one Column for each key the model kind needs,
 * and routes each event by nesting depth to the current key's Column. Depth 1 is a value of the
 * map, 2 is an element of that value's list, and 3 is an element of a row. A Column gathers
 * compact lists and keeps its first error rather than throwing it. readModel then takes the
 * columns in the order fromMap reads them, so the error raised is the one fromMap would raise, and
 * passes the lists to fromLists. The stop token is polled before and after parsing and every 4096
 * events during it.
 */
#include "predictors/model_reader.h"

#include "predictors/neighbors.h"
#include "predictors/tree.h"

#include <array>
#include <map>

namespace quillon {

namespace {

using Json = nlohmann::json;

// What one key's value must be.
enum class Shape {
    integers,   // a list of integers
    reals,      // a list of reals
    numberRows, // a list of lists of numbers (training rows)
    weightRows, // a list of anything; of each row only its winning weight is kept
    integer,    // one integer
};

// One key of the model map as it is read. An error is kept, not thrown, until the
// whole text is read: a later value of the same key replaces it, as in the map.
struct Column
{
    explicit Column(Shape s)
        : shape(s)
    {
    }

    Shape shape;
    // Set when the key is met at the map's top level, even if its value later turns out wrong.
    bool present = false;
    // The first problem with the current value. An empty string means the value is so far
    // acceptable.
    std::string error;

    std::vector<std::int64_t> integers;
    detail::RealList reals;
    // For numberRows, the count of numbers stored in reals when each row ended, so row i spans
    // from rowEnds[i-1] (or 0) to rowEnds[i].
    std::vector<std::uint32_t> rowEnds;
    // For weightRows, one entry per row: the index of its winning weight, or kUnreadableRow.
    std::vector<std::int32_t> winners;
    std::int64_t integer = 0;

    // The row being read.
    bool rowReadable = true;
    // Elements of the current row, containers included, checked against maxListLength.
    std::size_t rowLength = 0;
    detail::RunningArgmax rowBest;

    // Called each time the key appears, so a later duplicate discards everything the earlier value
    // gathered. The per-row state is reset by startElement instead.
    void restart()
    {
        present = true;
        error.clear();
        integers.clear();
        reals.clear();
        rowEnds.clear();
        winners.clear();
        integer = 0;
    }
};

// Every handler returns true or throws. A limit breach, a parse error or a stop request throws at
// once, while a wrong kind of value is only recorded in its Column.
class ModelSax final : public nlohmann::json_sax<Json>
{
public:
    // Only the keys registered here are read; any other key of the map is skipped. For a tree,
    // "classes_" may be absent, because readModel asks for it only when present.
    ModelSax(ModelKind kind, const KeyDecoder &decodeKey, const Limits &limits, std::stop_token stop)
        : m_decodeKey(decodeKey)
        , m_limits(limits)
        , m_stop(std::move(stop))
    {
        if (kind == ModelKind::tree) {
            add("children_left", Shape::integers);
            add("children_right", Shape::integers);
            add("threshold", Shape::reals);
            add("feature", Shape::integers);
            add("value", Shape::weightRows);
            add("classes_", Shape::integers);
        } else {
            add("_fit_X", Shape::numberRows);
            add("_y", Shape::integers);
            add("n_neighbors", Shape::integer);
            add("p", Shape::integer);
            add("classes_", Shape::integers);
        }
    }

    // ModelError as fromMap would raise it: the first missing or wrong key in
    // fromMap's order.
    Column &take(const char *key)
    {
        // at throws std::out_of_range for a key not registered for this model kind.
        Column &column = m_columns.at(key);
        if (!column.present)
            throw ModelError(std::string("the model map has no \"") + key + "\"");
        if (!column.error.empty())
            throw ModelError(column.error);
        return column;
    }
    bool present(const char *key) const { return m_columns.at(key).present; }

    bool null() override { return scalar(Kind::other); }
    bool boolean(bool) override { return scalar(Kind::other); }
    // The value waits in a member because scalar and its helpers receive only the kind.
    bool number_integer(number_integer_t value) override
    {
        m_integer = value;
        return scalar(Kind::integer);
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        m_unsigned = value;
        return scalar(Kind::unsignedInteger);
    }
    bool number_float(number_float_t value, const string_t &) override
    {
        m_real = value;
        return scalar(Kind::real);
    }
    bool string(string_t &) override { return scalar(Kind::other); }
    bool binary(binary_t &) override { return scalar(Kind::other); }

    // Objects and arrays share open and close, told apart by the flag recorded for their depth.
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }

    // Only keys of the model map itself count, and duplicates count toward maxKeys too. A key of
    // an unknown name clears m_current, so its whole value is skipped. A failure in the decoder
    // propagates unchanged.
    bool key(string_t &stored) override
    {
        checkStop();
        if (m_depth != 1)
            return true;
        if (++m_keys > m_limits.maxKeys)
            throw ModelError("the model map has more keys than a model needs");
        const auto found = m_columns.find(m_decodeKey(stored));
        m_current = found == m_columns.end() ? nullptr : &found->second;
        m_currentName = found == m_columns.end() ? std::string() : found->first;
        if (m_current)
            m_current->restart();
        return true;
    }

    // Turns nlohmann's parse failure into the ModelError that callers expect.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override
    {
        throw ModelError(std::string("the model file is not JSON: ") + error.what());
    }

private:
    enum class Kind { integer, unsignedInteger, real, other };

    void add(const char *key, Shape shape) { m_columns.emplace(key, Column(shape)); }

    // The column the next event belongs to, or nullptr when it is ignored: an
    // unknown key, a value already found wrong, or the inside of an object.
    Column *target() const
    {
        // An object anywhere between the key's value and this event hides everything inside it.
        // The object itself was already judged when it opened. For example, in "value": [{"a": 1}]
        // the object becomes an unreadable row and its 1 is ignored.
        if (!m_current || !m_current->error.empty())
            return nullptr;
        for (int level = 2; level <= m_depth; ++level)
            if (m_isObject[std::size_t(level)])
                return nullptr;
        return m_current;
    }

    // Only the first problem is kept; later events for the same value cannot overwrite it.
    void fail(Column &column, const std::string &message)
    {
        if (column.error.empty())
            column.error = message;
    }

    std::string quoted() const { return "\"" + m_currentName + "\""; }

    // Thrown at once rather than recorded, since an overlong list must stop before it grows
    // further.
    void countElement(std::size_t length, const char *what)
    {
        if (length > m_limits.maxListLength)
            throw ModelError(std::string(what) + " has more elements than a model needs");
    }

    // Looked at every few thousand events: often enough to stop within
    // milliseconds, rarely enough to cost nothing next to the parsing.
    void checkStop()
    {
        constexpr unsigned kEventsBetweenChecks = 4096;
        if (++m_sinceCheck < kEventsBetweenChecks)
            return;
        m_sinceCheck = 0;
        if (m_stop.stop_requested())
            throw Cancelled();
    }

    // A scalar at depth 0 means the whole text is a bare value rather than an object.
    bool scalar(Kind kind)
    {
        checkStop();
        if (m_depth == 0)
            throw ModelError("the model file is not a JSON object");
        Column *column = target();
        if (!column)
            return true;
        if (m_depth == 1)
            valueOfKey(*column, kind);
        else if (m_depth == 2)
            elementOfList(*column, kind);
        else
            elementOfRow(*column, kind);
        return true;
    }

    // A bare value straight under a key. Only the integer shape accepts it. For example, "p": 2 is
    // stored, "p": 2.0 is not an integer, and an unsigned value above INT64_MAX is too large.
    void valueOfKey(Column &column, Kind kind)
    {
        if (column.shape != Shape::integer) {
            fail(column, quoted() + " is not a list");
            return;
        }
        if (kind == Kind::integer)
            column.integer = m_integer;
        else if (kind == Kind::unsignedInteger && m_unsigned <= std::uint64_t(INT64_MAX))
            column.integer = std::int64_t(m_unsigned);
        else
            fail(column, quoted() + (kind == Kind::unsignedInteger ? " is too large" : " is not an integer"));
    }

    // A scalar directly inside the key's list. For weightRows a bare number is a row with no
    // weights, so it becomes kUnreadableRow.
    void elementOfList(Column &column, Kind kind)
    {
        switch (column.shape) {
        case Shape::integers:
            if (kind == Kind::integer)
                column.integers.push_back(m_integer);
            else if (kind == Kind::unsignedInteger && m_unsigned <= std::uint64_t(INT64_MAX))
                column.integers.push_back(std::int64_t(m_unsigned));
            else
                fail(column, "an element of " + quoted()
                                 + (kind == Kind::unsignedInteger ? " is too large" : " is not an integer"));
            countElement(column.integers.size(), "a list of the model");
            break;
        case Shape::reals:
            // A number written without fraction or exponent is an integer, not a real.
            if (kind == Kind::real)
                column.reals.push(m_real);
            else
                fail(column, "an element of " + quoted() + " is not a real");
            countElement(column.reals.size(), "a list of the model");
            break;
        case Shape::numberRows:
            fail(column, "a row of " + quoted() + " is not a list");
            break;
        case Shape::weightRows:
            column.winners.push_back(TreeLists::kUnreadableRow);
            countElement(column.winners.size(), "a list of the model");
            break;
        case Shape::integer:
            break; // a list where one integer belongs was refused when it opened
        }
    }

    // An element of a row. Number rows accept integers and reals alike as doubles. Weight rows
    // feed only reals to the argmax, so [0.5, 1] is unreadable even though 1 is a number.
    void elementOfRow(Column &column, Kind kind)
    {
        countElement(++column.rowLength, "a row of the model");
        if (column.shape == Shape::numberRows) {
            if (kind == Kind::other) {
                fail(column, "an element of a row of " + quoted() + " is not a number");
                return;
            }
            column.reals.push(kind == Kind::integer           ? double(m_integer)
                              : kind == Kind::unsignedInteger ? double(m_unsigned)
                                                              : m_real);
            if (column.reals.size() > m_limits.maxStoredNumbers)
                throw ModelError(quoted() + " holds more numbers than a model needs");
        } else if (column.shape == Shape::weightRows) {
            if (kind == Kind::real)
                column.rowBest.add(m_real);
            else
                column.rowReadable = false;
        }
    }

    // With the default maxDepth of 3, opening a container at depth 3 throws, including an object
    // inside an ignored object. The second test keeps m_isObject's index in bounds whatever the
    // limits are.
    bool open(bool object)
    {
        checkStop();
        if (m_depth == 0 && !object)
            throw ModelError("the model file is not a JSON object");
        if (std::size_t(m_depth) >= m_limits.maxDepth || std::size_t(m_depth) + 1 >= m_isObject.size())
            throw ModelError("the model file nests deeper than a model needs");
        if (Column *column = target()) {
            // A container as the key's value: an object is never right, and a list is wrong where
            // one integer belongs. Its contents are then skipped, because error is set.
            if (m_depth == 1) {
                if (object || column->shape == Shape::integer)
                    fail(*column, quoted() + (column->shape == Shape::integer ? " is not an integer" : " is not a list"));
            } else if (m_depth == 2) {
                startElement(*column, object);
            } else {
                // A container inside a row: nothing a row may hold.
                countElement(++column->rowLength, "a row of the model");
                if (column->shape == Shape::numberRows)
                    fail(*column, "an element of a row of " + quoted() + " is not a number");
                else
                    column->rowReadable = false;
            }
        }
        // The flag is stored after the checks, so m_isObject[d] describes the container open at
        // depth d.
        ++m_depth;
        m_isObject[std::size_t(m_depth)] = object;
        return true;
    }

    // A container as an element of the key's list, that is, a row. Only numberRows and weightRows
    // accept an array here. Row state is reset in every case, so each row starts with a length of
    // 0 and a fresh argmax.
    void startElement(Column &column, bool object)
    {
        switch (column.shape) {
        case Shape::integers:
            fail(column, "an element of " + quoted() + " is not an integer");
            break;
        case Shape::reals:
            fail(column, "an element of " + quoted() + " is not a real");
            break;
        case Shape::numberRows:
            if (object)
                fail(column, "a row of " + quoted() + " is not a list");
            break;
        case Shape::weightRows:
            // An object row gets its entry now. When it closes, target() is null because of the
            // object flag, so no second entry is pushed.
            if (object) {
                column.winners.push_back(TreeLists::kUnreadableRow);
                countElement(column.winners.size(), "a list of the model");
            }
            break;
        case Shape::integer:
            break;
        }
        column.rowReadable = true;
        column.rowLength = 0;
        column.rowBest = {};
    }

    // A container closing at depth 3 is a row and completes its entry. Closing the key's value
    // drops back to depth 1 and detaches the column.
    bool close()
    {
        Column *column = target();
        if (column && m_depth == 3) {
            if (column->shape == Shape::numberRows) {
                // The row's end is the count of numbers stored so far. With the default
                // maxStoredNumbers of 2^24 this count fits the 32-bit offset.
                column->rowEnds.push_back(static_cast<std::uint32_t>(column->reals.size()));
                countElement(column->rowEnds.size(), "a list of the model");
            } else if (column->shape == Shape::weightRows) {
                // An empty array row stays readable and yields index 0, because RunningArgmax
                // starts there.
                column->winners.push_back(column->rowReadable
                                              ? detail::narrow32(column->rowBest.index(), "the winning weight of a leaf")
                                              : TreeLists::kUnreadableRow);
                countElement(column->winners.size(), "a list of the model");
            }
        }
        --m_depth;
        if (m_depth == 1)
            m_current = nullptr;
        return true;
    }

    // References into readModel's arguments, which outlive the parse.
    const KeyDecoder &m_decodeKey;
    const Limits &m_limits;
    std::stop_token m_stop;
    unsigned m_sinceCheck = 0;
    std::map<std::string, Column, std::less<>> m_columns;
    Column *m_current = nullptr;
    std::string m_currentName;
    std::size_t m_keys = 0;
    int m_depth = 0;
    // Indexed by depth: whether the container open at that depth is an object.
    std::array<bool, 16> m_isObject{};

    // The most recent scalar of each kind, read by the Kind that scalar passes on.
    std::int64_t m_integer = 0;
    std::uint64_t m_unsigned = 0;
    double m_real = 0.0;
};

} // namespace

// Stop is checked before parsing to skip the work, and again after, because the handler polls only
// every 4096 events and may miss a late request.
std::unique_ptr<Classifier> readModel(std::string_view text, ModelKind kind, const KeyDecoder &decodeKey,
                                      const Limits &limits, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();
    ModelSax sax(kind, decodeKey, limits, stop);
    // Exceptions thrown by the handler leave sax_parse and reach the caller.
    Json::sax_parse(text.begin(), text.end(), &sax);
    if (stop.stop_requested())
        throw Cancelled();

    // Columns are taken in fromMap's order, so when several keys are wrong the first one in that
    // order is reported.
    if (kind == ModelKind::tree) {
        TreeLists lists;
        lists.childrenLeft = std::move(sax.take("children_left").integers);
        lists.childrenRight = std::move(sax.take("children_right").integers);
        lists.threshold = std::move(sax.take("threshold").reals);
        lists.feature = std::move(sax.take("feature").integers);
        lists.winner = std::move(sax.take("value").winners);
        if (sax.present("classes_"))
            lists.classes = std::move(sax.take("classes_").integers);
        return std::make_unique<DecisionTreeClassifier>(DecisionTreeClassifier::fromLists(std::move(lists), limits));
    }
    NeighborLists lists;
    Column &rows = sax.take("_fit_X");
    lists.rows = std::move(rows.reals);
    lists.rowEnds = std::move(rows.rowEnds);
    lists.y = std::move(sax.take("_y").integers);
    lists.nNeighbors = sax.take("n_neighbors").integer;
    lists.p = sax.take("p").integer;
    lists.classes = std::move(sax.take("classes_").integers);
    return std::make_unique<KNeighborsClassifier>(KNeighborsClassifier::fromLists(std::move(lists), limits));
}

} // namespace quillon
