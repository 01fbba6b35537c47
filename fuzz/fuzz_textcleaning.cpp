// The cleaning steps of every stored link text: TrimNull, RemoveChar, StripQuotes and
// DecodeCharacterReferences, each checked against what its comment promises.
//
// Input: one control byte, then the text. Control bit 0: the text is UTF-16 code units (any of
// them, lone surrogates included) rather than UTF-8; bits 1-2: how many characters at the text's
// start are RemoveChar's Char (the rest is its Buf).

#include "FuzzSupport.h"

#include "TextCleaning.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

QString textOf(QByteArrayView bytes, bool utf16)
{
    if (!utf16)
        return QString::fromUtf8(bytes);
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
    return text;
}

bool isLineControl(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\t';
}

bool hasSurrogates(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// RemoveChar as its comment puts it: delete the first character of the first occurrence, then
// search again from the start. Slow, and therefore only run on short texts.
QString removeCharByDefinition(QString buf, const QString &what)
{
    if (what.isEmpty())
        return buf;
    for (qsizetype at; (at = buf.indexOf(what, 0, Qt::CaseInsensitive)) >= 0;)
        buf.remove(at, 1);
    return buf;
}

void checkTrimNull(const QString &text)
{
    const QString trimmed = TrimNull(text);
    const auto details = [&] { return Fuzz::shown(text) + " gave " + Fuzz::shown(trimmed); };
    Fuzz::check(!trimmed.contains(QChar(u'\0')) && !trimmed.contains(u'\t'),
        "TrimNull left a NUL or TAB", details);
    Fuzz::check(!trimmed.contains(u"\r\n"_s), "TrimNull left a CR LF", details);
    Fuzz::check(
        trimmed.isEmpty() || (!isLineControl(trimmed.front()) && !isLineControl(trimmed.back())),
        "TrimNull left a line control at an end", details);
    Fuzz::check(trimmed.size() <= text.size(), "TrimNull made the text longer", details);
}

void checkRemoveChar(const QString &buf, const QString &what)
{
    const QString removed = RemoveChar(buf, what);
    const auto details = [&] {
        return Fuzz::shown(buf) + " without " + Fuzz::shown(what) + " gave " + Fuzz::shown(removed);
    };
    // Qt's case-insensitive searches disagree on a match that starts on the second half of a
    // surrogate pair (indexOf() skips it, endsWith() on the text cut there finds it), so neither
    // can judge such texts; the harvest itself only removes NUL, TAB and CR LF.
    if (hasSurrogates(buf) || hasSurrogates(what))
        return;
    if (!what.isEmpty())
        Fuzz::check(
            !removed.contains(what, Qt::CaseInsensitive), "RemoveChar left an occurrence", details);
    if (buf.size() <= 512)
        Fuzz::check(removed == removeCharByDefinition(buf, what),
            "RemoveChar differs from deleting and searching again", [&] {
                return details() + " instead of " + Fuzz::shown(removeCharByDefinition(buf, what));
            });
}

void checkStripQuotes(const QString &text)
{
    const QString stripped = StripQuotes(text);
    QStringView expected = text;
    if (expected.startsWith(u'"'))
        expected = expected.sliced(1);
    if (expected.endsWith(u'"'))
        expected.chop(1);
    Fuzz::check(stripped == expected, "StripQuotes removed other characters",
        [&] { return Fuzz::shown(text) + " gave " + Fuzz::shown(stripped); });
}

void checkDecode(const QString &text)
{
    const QString decoded = DecodeCharacterReferences(text);
    const auto details = [&] { return Fuzz::shown(text) + " gave " + Fuzz::shown(decoded); };
    // Every reference is longer than the characters it stands for.
    Fuzz::check(
        decoded.size() <= text.size(), "a reference decoded to more than its length", details);
    if (!text.contains(u'&'))
        Fuzz::check(decoded == text, "a text without references changed", details);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Fields fields(Fuzz::bytesOf(data, size));
    const uint8_t control = fields.nextByte();
    const QString text = textOf(fields.rest(), control & 1);

    checkTrimNull(text);
    checkStripQuotes(text);
    checkDecode(text);
    const qsizetype charLength = std::min<qsizetype>((control >> 1) & 3, text.size());
    checkRemoveChar(text.sliced(charLength), text.first(charLength));
    // The steps in the order the scan runs them on a link.
    checkTrimNull(DecodeCharacterReferences(text));
    return 0;
}
