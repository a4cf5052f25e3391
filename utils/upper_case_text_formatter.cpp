/*
 * Each formatter turns an old and new value into the value to keep, and formatEdit passes each
 * result on to the next formatter. The VIN and plate chains combine upper-casing, a per-character
 * allow-list and a length limit, and their order changes the result.
 */
#include "utils/upper_case_text_formatter.h"

#include <algorithm>

namespace korvo {

namespace {

// A negative position means no selection and passes through. Any other position is capped at the
// length, so a cursor at 5 in a text cut to 3 lands on 3.
int clampPosition(int position, int length)
{
    return position < 0 ? position : std::min(position, length);
}

} // namespace

TextEditingValue TextEditingValue::collapsed(const QString &text, int position)
{
    TextEditingValue value;
    value.text = text;
    // Clamped into 0..length, so -1 gives a cursor at the start, never "no selection".
    value.selectionBase = value.selectionExtent = std::clamp(position, 0, int(text.size()));
    return value;
}

TextEditingValue UpperCaseTextFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) const
{
    TextEditingValue value;
    value.text = newValue.text.toUpper();
    // Upper-casing can lengthen a text ("ß" becomes "SS"); the selection stays inside it.
    value.selectionBase = clampPosition(newValue.selectionBase, int(value.text.size()));
    value.selectionExtent = clampPosition(newValue.selectionExtent, int(value.text.size()));
    return value;
}

AllowCharactersFormatter::AllowCharactersFormatter(const QString &allowedCharacterPattern)
    : m_allowed(QStringLiteral("^(?:%1)$").arg(allowedCharacterPattern))
{
}

TextEditingValue AllowCharactersFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) const
{
    const QString &text = newValue.text;
    TextEditingValue value;
    // kept[i]: how many characters are kept of the first i.
    std::vector<int> kept(std::size_t(text.size()) + 1, 0);
    int i = 0;
    while (i < text.size()) {
        // A character outside the basic plane is one unit of two code units.
        const int width = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString character = text.mid(i, width);
        const bool keep = m_allowed.match(character).hasMatch();
        if (keep)
            value.text += character;
        for (int j = 1; j <= width; ++j)
            kept[std::size_t(i + j)] = kept[std::size_t(i)] + (keep && j == width ? width : 0);
        i += width;
    }
    auto map = [&](int position) {
        // Positions past the text are capped at its length, so the table is never read past its
        // end.
        return position < 0 ? position : kept[std::size_t(std::min(position, int(text.size())))];
    };
    value.selectionBase = map(newValue.selectionBase);
    value.selectionExtent = map(newValue.selectionExtent);
    if (newValue.composingStart >= 0 && newValue.composingEnd >= 0) {
        value.composingStart = map(newValue.composingStart);
        value.composingEnd = map(newValue.composingEnd);
        // If every composed character was dropped, the range is empty and is cleared to -1.
        if (value.composingStart == value.composingEnd)
            value.composingStart = value.composingEnd = -1;
    }
    return value;
}

LengthLimitingTextInputFormatter::LengthLimitingTextInputFormatter(int maxLength)
    : m_maxLength(maxLength)
{
}

TextEditingValue LengthLimitingTextInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                                    const TextEditingValue &newValue) const
{
    if (m_maxLength < 0 || newValue.text.size() <= m_maxLength)
        return newValue;
    // Only a full field with a collapsed cursor refuses the edit. With a selection, pasting five
    // characters over two in a full 17-character VIN gives 20, which is cut back to 17.
    if (oldValue.text.size() == m_maxLength && oldValue.selectionIsCollapsed())
        return oldValue;
    TextEditingValue value;
    // Never cut between the two halves of one character.
    int length = m_maxLength;
    // With a limit of 10 and a surrogate pair at units 9 and 10 (counting from 0), the text is cut
    // to 9 units.
    if (length > 0 && newValue.text.at(length - 1).isHighSurrogate())
        --length;
    value.text = newValue.text.left(length);
    value.selectionBase = clampPosition(newValue.selectionBase, length);
    value.selectionExtent = clampPosition(newValue.selectionExtent, length);
    // The composing range survives only if it ends within the cut text; otherwise it stays -1.
    if (newValue.composingEnd >= 0 && newValue.composingEnd <= length) {
        value.composingStart = newValue.composingStart;
        value.composingEnd = newValue.composingEnd;
    }
    return value;
}

TextEditingValue formatEdit(const FormatterChain &chain, const TextEditingValue &oldValue,
                            const TextEditingValue &newValue)
{
    // Every formatter sees the original oldValue but the value left by the one before it. Null
    // entries are skipped, and an empty chain returns newValue.
    TextEditingValue value = newValue;
    for (const auto &formatter : chain)
        if (formatter)
            value = formatter->formatEditUpdate(oldValue, value);
    return value;
}

namespace {
const QString kLettersAndDigits = QStringLiteral("[a-zA-Z0-9]");
}

FormatterChain vinFieldFormatters()
{
    // Upper-casing first keeps what becomes ASCII: "ß" turns into "SS" and stays here, while the
    // plate chain filters first and drops it.
    return {std::make_shared<UpperCaseTextFormatter>(), std::make_shared<AllowCharactersFormatter>(kLettersAndDigits),
            std::make_shared<LengthLimitingTextInputFormatter>(17)};
}

FormatterChain plateFieldFormatters()
{
    return {std::make_shared<AllowCharactersFormatter>(kLettersAndDigits), std::make_shared<UpperCaseTextFormatter>(),
            std::make_shared<LengthLimitingTextInputFormatter>(10)};
}

} // namespace korvo
