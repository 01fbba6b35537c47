/*
 * Reads search result profiles from JSON files, checks each one against the format and keeps the
 * valid ones for matching pages by their address. ParseProfileFile has Qt parse the text, then
 * scans the same text again with JsonLines so that every fault can name its line. ProfileChecker
 * walks one profile's keys in a fixed order, filling a ResultProfile as it goes, and stops at the
 * first fault. A fault in one profile is recorded as a ProfileError while the file's other
 * profiles are still kept. ResultProfiles gathers files and folders in the order they are added,
 * and the first profile of a name wins, so installed() lets the user's folder take precedence over
 * the shipped file.
 */
#include "ResultProfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

// --- Where things stand in the text ----------------------------------------------------------

// The line of every value of a JSON text, by its path (the keys and array positions that lead to
// it, joined by PathSeparator), found by one scan of the text: Qt's JSON classes keep no
// positions, and an error in a profile must name its line. A member's line is that of its key, an
// array element's that of its first character. Only the depths that profiles have are kept, so
// that a deeply nested text costs no more than a flat one. The scan also notes the first key
// that an object holds twice, which Qt's classes would silently take once.
constexpr QChar PathSeparator = u'\x1f';
constexpr size_t DeepestPath = 6; // profiles/N/redirects/N/hosts/N
// A member whose key is longer than this, and everything under it, gets no line; line() then
// answers with the line of the enclosing object.
constexpr qsizetype LongestKey = 32; // longer than every key of the format

// Built once for each file, after a successful parse, and then asked with paths made by pathOf().
class JsonLines
{
public:
    // The text must be valid JSON (Qt's parser has taken it).
    explicit JsonLines(QByteArrayView text);

    // The line of the value at the path, or of the closest enclosing value that is known.
    int line(QString path) const
    {
        // Climbs towards the root: for "\x1fprofiles\x1f2\x1fhosts\x1f7" with no line kept, it
        // tries "\x1fprofiles\x1f2\x1fhosts", and so on up to the empty path, which is the top
        // value's.
        while (true) {
            if (const auto found = m_lines.constFind(path); found != m_lines.cend())
                return *found;
            const qsizetype cut = path.lastIndexOf(PathSeparator);
            if (cut < 0)
                return m_lines.value(QString(), 1);
            path.truncate(cut);
        }
    }

    // The first key given twice in one object: the object's path, the key and the line of its
    // second appearance. An empty key list means none.
    struct Repeat {
        // The path of the object that holds the key; empty for the top object.
        QString object;
        QString key;
        int line = 0;
        // Tells a repeat apart from none, since object may be empty for a real repeat.
        bool found = false;
    };
    const Repeat &repeat() const { return m_repeat; }

private:
    // The only place where lines are counted: valid JSON has no raw newline inside a string or a
    // scalar, so counting the whitespace between tokens is enough.
    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '\n')
                ++m_line;
            else if (c != ' ' && c != '\t' && c != '\r')
                break;
            ++m_pos;
        }
    }
    // Reads the string at m_pos (its opening quote), and gives its text when wanted.
    QString readString(bool wanted);
    // Numbers, true, false and null end at a separator, a closing bracket or whitespace.
    void skipScalar()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
                break;
            ++m_pos;
        }
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    QHash<QString, int> m_lines;
    Repeat m_repeat;
};

// Runs of plain bytes are copied as UTF-8 in one piece, and escapes are decoded one by one; when
// the text is not wanted, only m_pos moves.
QString JsonLines::readString(bool wanted)
{
    ++m_pos; // the opening quote
    QString text;
    qsizetype run = m_pos;
    // Appends the bytes between run and m_pos; called before each escape and at the closing quote.
    const auto flushRun = [&] {
        if (wanted && m_pos > run)
            text += QString::fromUtf8(m_text.sliced(run, m_pos - run));
    };
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (c == '"') {
            flushRun();
            ++m_pos;
            return text;
        }
        if (c != '\\') {
            ++m_pos;
            continue;
        }
        flushRun();
        // '\0' stands in when the text would end just after the backslash.
        const char escaped = m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : '\0';
        m_pos += 2;
        if (escaped == 'u') {
            const QByteArrayView hex
                = m_text.sliced(m_pos, std::min<qsizetype>(4, m_text.size() - m_pos));
            if (wanted)
                text += QChar(char16_t(hex.toByteArray().toUShort(nullptr, 16)));
            m_pos += hex.size();
        } else if (wanted) {
            switch (escaped) {
            case 'b':
                text += u'\b';
                break;
            case 'f':
                text += u'\f';
                break;
            case 'n':
                text += u'\n';
                break;
            case 'r':
                text += u'\r';
                break;
            case 't':
                text += u'\t';
                break;
            default:
                text += QChar::fromLatin1(escaped);
                break;
            }
        }
        // The next run of plain bytes starts after the escape.
        run = m_pos;
    }
    return text;
}

JsonLines::JsonLines(QByteArrayView text)
    : m_text(text)
{
    // An open container: its path, the position of its current element when it is an array, and
    // the keys seen so far when it is an object.
    struct Frame {
        bool object = false;
        qsizetype index = 0;
        bool tracked = false; // within DeepestPath: its members' paths are kept
        QString path;
        QSet<QString> keys;
    };
    std::vector<Frame> stack;
    QString path; // of the value about to be read
    bool tracked = true;
    bool member = false; // the value is an object member, whose line is its key's

    // Reads the key of a member of the innermost object, and its colon.
    const auto readMember = [&] {
        // Called just after the '{' or ',' that comes before a member of the innermost object.
        Frame &frame = stack.back();
        skipSpace();
        const int keyLine = m_line;
        const QString key = readString(frame.tracked);
        // What lies under a key of no profile's is never asked for: a long unknown key does not
        // make the paths below it long.
        tracked = frame.tracked && stack.size() <= DeepestPath && key.size() <= LongestKey;
        // Untracked frames build no paths, so nothing under them grows longer with depth.
        path = frame.tracked ? frame.path + PathSeparator + key : QString();
        if (frame.tracked) {
            // Only the first repeat of the whole text is kept.
            if (frame.keys.contains(key) && !m_repeat.found)
                m_repeat = { frame.path, key, keyLine, true };
            frame.keys.insert(key);
            m_lines.insert(path, keyLine);
        }
        skipSpace();
        // The colon is skipped without a look; the text is known to be valid.
        ++m_pos; // ':'
        member = true;
    };

    while (m_pos < m_text.size()) {
        skipSpace();
        if (m_pos >= m_text.size())
            break;
        // Members already got their key's line in readMember(); other values get the line of their
        // first character, the top value included.
        if (tracked && !member && !m_lines.contains(path))
            m_lines.insert(path, m_line);
        member = false;
        const char c = m_text[m_pos];
        bool opened = false;
        if (c == '{' || c == '[') {
            ++m_pos;
            stack.push_back({ c == '{', 0, tracked, tracked ? path : QString(), {} });
            skipSpace();
            // An empty container opens nothing: the loop below reads its closing bracket as the
            // end of a value.
            if (m_pos < m_text.size() && m_text[m_pos] != '}' && m_text[m_pos] != ']') {
                opened = true;
                if (c == '{') {
                    readMember();
                } else {
                    // The first element has position 0.
                    tracked = stack.back().tracked && stack.size() <= DeepestPath;
                    path = tracked ? stack.back().path + PathSeparator + u'0' : QString();
                }
            }
        } else if (c == '"') {
            readString(false);
        } else {
            skipScalar();
        }
        // Goes on to read the first member's value or the first element.
        if (opened)
            continue;
        // After a value: the next member or element, or the end of containers.
        bool next = false;
        // Closes as many containers as end here, e.g. "}]}" pops three frames, and stops at a ','
        // that leads to the next member or element.
        while (!stack.empty() && !next) {
            skipSpace();
            if (m_pos >= m_text.size())
                return;
            // In valid JSON, anything here other than ',' is a closing bracket.
            const char after = m_text[m_pos++];
            if (after == ',') {
                Frame &frame = stack.back();
                if (frame.object) {
                    readMember();
                } else {
                    ++frame.index;
                    tracked = frame.tracked && stack.size() <= DeepestPath;
                    // For the fourth element of profiles, "\x1fprofiles\x1f3".
                    path = tracked ? frame.path + PathSeparator + QString::number(frame.index)
                                   : QString();
                }
                next = true;
            } else {
                stack.pop_back(); // '}' or ']'
            }
        }
        // The top value is complete; only whitespace can follow it.
        if (stack.empty())
            break;
    }
}

// pathOf({"profiles", "0", "name"}) gives "\x1fprofiles\x1f0\x1fname", the form JsonLines builds;
// pathOf({}) is the empty path of the top value.
QString pathOf(std::initializer_list<QString> parts)
{
    QString path;
    for (const QString &part : parts)
        path += PathSeparator + part;
    return path;
}

int lineAt(QByteArrayView text, qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    return int(std::count(text.begin(), text.begin() + offset, '\n')) + 1;
}

// --- Checking a profile ----------------------------------------------------------------------

const QStringList &profileKeys()
{
    // The keys a profile may have, in the order that the unknown-key message lists them.
    static const QStringList keys { u"name"_s, u"hosts"_s, u"paths"_s, u"pageTest"_s, u"results"_s,
        u"exclude"_s, u"adLabels"_s, u"block"_s, u"redirects"_s, u"next"_s };
    return keys;
}

const QStringList &redirectKeys()
{
    // The keys a redirect form may have.
    static const QStringList keys { u"hosts"_s, u"path"_s, u"param"_s, u"decode"_s };
    return keys;
}

// A text of the file in quotes, on one line: its control characters written as JSON writes
// them, so that a message stays one line whatever the file holds.
QString quoted(const QString &text)
{
    QString out = u"\""_s;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0x2028
            || c.unicode() == 0x2029)
            out += u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out + u'"';
}

QString listed(const QStringList &keys)
{
    // Both callers pass fixed lists of several keys: "a", "b" and "c".
    QStringList words = keys;
    for (QString &word : words)
        word = quoted(word);
    const QString last = words.takeLast();
    return words.join(u", "_s) + u" and "_s + last;
}

// A fault of a profile: what, and the path (under the profile) that it is about.
struct Fault {
    QString message;
    // Joined to "profiles/N" by the caller to look up the line.
    QString path; // under the profile's; empty: the profile itself
    // False in a default Fault: the profile passed.
    bool found = false;
};

class ProfileChecker
{
public:
    // Keeps references to both objects, so it must not outlive them; into is filled as the checks
    // pass and is left partly filled on a fault.
    ProfileChecker(const QJsonObject &profile, ResultProfile &into)
        : m_profile(profile)
        , m_into(into)
    {
    }

    // The first fault of the profile, keys in the order given; unknownKey is the first unknown key
    // in the file's order.
    Fault check(const QString &unknownKey)
    {
        // The caller passes a null text when there is no unknown key.
        if (!unknownKey.isNull())
            return fault(u"unknown key %1; a profile has %2"_s.arg(
                             quoted(unknownKey), listed(profileKeys())),
                unknownKey);
        // name
        const QJsonValue name = m_profile.value(u"name"_s);
        // An empty path reports the line of the profile object itself.
        if (name.isUndefined())
            return fault(u"the profile has no \"name\""_s, QString());
        // A name of only spaces is refused, but the name is kept as written, untrimmed.
        if (!name.isString() || name.toString().trimmed().isEmpty())
            return fault(u"\"name\" must be a text that is not empty"_s, u"name"_s);
        m_into.name = name.toString();

        // An absent "hosts" leaves the list empty, which is allowed here; the check below then
        // asks for a "pageTest".
        if (!strings(u"hosts"_s, m_into.hosts, Empty::Refused))
            return m_fault;
        // The fault path points at the entry, e.g. "hosts\x1f2" for the third pattern.
        for (qsizetype i = 0; i < m_into.hosts.size(); ++i) {
            QString why;
            if (!IsHostPattern(m_into.hosts.at(i), &why))
                return fault(u"%1 in \"hosts\": %2"_s.arg(quoted(m_into.hosts.at(i)), why),
                    u"hosts"_s + PathSeparator + QString::number(i));
        }
        if (!strings(u"paths"_s, m_into.paths, Empty::Refused))
            return m_fault;
        for (qsizetype i = 0; i < m_into.paths.size(); ++i) {
            if (!m_into.paths.at(i).startsWith(u'/'))
                return fault(
                    u"%1 in \"paths\" must begin with \"/\""_s.arg(quoted(m_into.paths.at(i))),
                    u"paths"_s + PathSeparator + QString::number(i));
        }
        if (!text(u"pageTest"_s, m_into.pageTest))
            return m_fault;
        if (m_into.hosts.isEmpty() && m_into.pageTest.trimmed().isEmpty())
            return fault(u"the profile needs \"hosts\" or a \"pageTest\" to apply to any page"_s,
                m_profile.contains(u"hosts"_s) ? u"hosts"_s : QString());

        QStringList selectors;
        // Checked apart from strings(), which takes an absent key as fine.
        if (!m_profile.contains(u"results"_s))
            return fault(u"the profile has no \"results\""_s, QString());
        if (!strings(u"results"_s, selectors, Empty::Refused))
            return m_fault;
        if (selectors.isEmpty())
            return fault(u"\"results\" must list at least one selector"_s, u"results"_s);
        // selectors is only scratch here: strings() clears it on each call, so these keys are
        // checked for shape and live on only in json.
        for (const QString &key : { u"exclude"_s, u"next"_s, u"adLabels"_s }) {
            if (!strings(key, selectors, Empty::Refused))
                return m_fault;
        }
        QString block;
        // "block" is likewise checked only for being a text.
        if (!text(u"block"_s, block))
            return m_fault;
        if (!redirects())
            return m_fault;
        // The whole object is kept only once every check has passed; candidates() and toFileText()
        // hand it on as it is.
        m_into.json = m_profile;
        return {};
    }

private:
    enum class Empty { Refused, Allowed };

    Fault fault(const QString &message, const QString &path)
    {
        // Keeps the fault for callers that only get false back.
        m_fault = { message, path, true };
        return m_fault;
    }

    // An optional array of texts; false with m_fault set when it is something else.
    bool strings(const QString &key, QStringList &into, Empty empty,
        const QJsonObject *in = nullptr, const QString &at = QString())
    {
        const QJsonObject &object = in ? *in : m_profile;
        // For a redirect form, at is e.g. "redirects\x1f0", giving "redirects\x1f0\x1fhosts".
        const QString path = at.isEmpty() ? key : at + PathSeparator + key;
        into.clear();
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return true;
        if (!value.isArray()) {
            fault(u"%1 must be a list of texts: [\"...\", ...]"_s.arg(quoted(key)), path);
            return false;
        }
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue entry = array.at(i);
            // Every caller here passes Refused, so blank or whitespace-only entries are faults.
            if (!entry.isString()
                || (empty == Empty::Refused && entry.toString().trimmed().isEmpty())) {
                fault(u"%1 must be a list of texts that are not empty"_s.arg(quoted(key)),
                    path + PathSeparator + QString::number(i));
                return false;
            }
            into.append(entry.toString());
        }
        return true;
    }

    // An optional text.
    bool text(const QString &key, QString &into, const QJsonObject *in = nullptr,
        const QString &at = QString())
    {
        const QJsonObject &object = in ? *in : m_profile;
        const QJsonValue value = object.value(key);
        into.clear();
        if (value.isUndefined())
            return true;
        if (!value.isString()) {
            fault(u"%1 must be a text"_s.arg(quoted(key)),
                at.isEmpty() ? key : at + PathSeparator + key);
            return false;
        }
        into = value.toString();
        return true;
    }

    // Forms are checked in array order, and checking stops at the first faulty one; forms before
    // it are already appended, but the caller then drops the whole profile.
    bool redirects()
    {
        const QJsonValue value = m_profile.value(u"redirects"_s);
        if (value.isUndefined())
            return true;
        if (!value.isArray()) {
            fault(u"\"redirects\" must be a list of redirect forms: [{\"path\": ..., \"param\": "
                  "...}, ...]"_s,
                u"redirects"_s);
            return false;
        }
        const QJsonArray forms = value.toArray();
        for (qsizetype i = 0; i < forms.size(); ++i) {
            const QString at = u"redirects"_s + PathSeparator + QString::number(i);
            if (!forms.at(i).isObject()) {
                fault(u"each of \"redirects\" must be an object with \"path\" and \"param\""_s, at);
                return false;
            }
            const QJsonObject object = forms.at(i).toObject();
            // QJsonObject goes through its keys in sorted order, so with two unknown keys the
            // alphabetically first is reported.
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (!redirectKeys().contains(it.key())) {
                    fault(u"unknown key %1 in a redirect form; it has %2"_s.arg(
                              quoted(it.key()), listed(redirectKeys())),
                        at + PathSeparator + it.key());
                    return false;
                }
            }
            RedirectForm form;
            if (!strings(u"hosts"_s, form.hosts, Empty::Refused, &object, at))
                return false;
            for (qsizetype h = 0; h < form.hosts.size(); ++h) {
                QString why;
                if (!IsHostPattern(form.hosts.at(h), &why)) {
                    fault(u"%1 in \"hosts\" of a redirect form: %2"_s.arg(
                              quoted(form.hosts.at(h)), why),
                        at + PathSeparator + u"hosts"_s + PathSeparator + QString::number(h));
                    return false;
                }
            }
            // A "path" that is present but wrong (not a text, or not starting with "/") is
            // reported at its own line; a missing one at the form's line.
            if (!object.contains(u"path"_s) || !object.value(u"path"_s).isString()
                || !object.value(u"path"_s).toString().startsWith(u'/')) {
                fault(u"a redirect form needs a \"path\" that begins with \"/\""_s,
                    object.contains(u"path"_s) ? at + PathSeparator + u"path"_s : at);
                return false;
            }
            form.path = object.value(u"path"_s).toString();
            // Missing, not a text or empty: all three give the same fault.
            if (!object.value(u"param"_s).isString()
                || object.value(u"param"_s).toString().isEmpty()) {
                fault(u"a redirect form needs a \"param\": the query parameter that holds the "
                      "target"_s,
                    object.contains(u"param"_s) ? at + PathSeparator + u"param"_s : at);
                return false;
            }
            form.param = object.value(u"param"_s).toString();
            QString decode;
            if (!text(u"decode"_s, decode, &object, at))
                return false;
            // An absent "decode", or an empty one, means percent.
            if (decode.isEmpty() || decode == u"percent") {
                form.decode = RedirectForm::Decode::Percent;
            } else if (decode == u"base64") {
                form.decode = RedirectForm::Decode::Base64;
            } else if (decode == u"bing-base64") {
                form.decode = RedirectForm::Decode::BingBase64;
            } else {
                fault(
                    u"\"decode\" must be \"percent\", \"base64\" or \"bing-base64\", not %1"_s.arg(
                        quoted(decode)),
                    at + PathSeparator + u"decode"_s);
                return false;
            }
            m_into.redirects.append(form);
        }
        return true;
    }

    const QJsonObject &m_profile;
    ResultProfile &m_into;
    Fault m_fault;
};

} // namespace

// --- Profiles ------------------------------------------------------------------------------------

bool ResultProfile::matchesAddress(const QUrl &address) const
{
    // The host is compared in its encoded form.
    const QString host = address.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return false;
    // A profile with no hosts never matches by address.
    if (!std::any_of(hosts.cbegin(), hosts.cend(),
            [&host](const QString &pattern) { return HostMatchesPattern(host, pattern); }))
        return false;
    if (paths.isEmpty())
        return true;
    QString path = address.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = u"/"_s;
    // A plain prefix test: "/search" matches "/search" and also "/searches".
    return std::any_of(paths.cbegin(), paths.cend(),
        [&path](const QString &prefix) { return path.startsWith(prefix); });
}

QString ProfileError::text() const
{
    if (line <= 0)
        return file + u": "_s + message;
    return u"%1:%2: %3"_s.arg(file, QString::number(line), message);
}

ProfileFile ParseProfileFile(QByteArrayView text, const QString &fileName)
{
    ProfileFile result;
    // Returns the result, so a fault of the whole file ends parsing with that one error.
    const auto fileError = [&](int line, const QString &message) {
        result.errors.append({ fileName, line, message });
        return result;
    };
    // A byte-order mark is no part of the JSON.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    // Qt's offset and lineAt() count the same bytes, since the mark is already cut off.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fileError(
            lineAt(text, parseError.offset), u"not valid JSON: %1"_s.arg(parseError.errorString()));
    // Built only after Qt has taken the text, which is JsonLines' precondition.
    const JsonLines lines(text);
    const auto lineOf
        = [&lines](std::initializer_list<QString> parts) { return lines.line(pathOf(parts)); };
    const QString shape = u"a profile file is an object: {\"version\": 1, \"profiles\": [...]}"_s;
    if (!document.isObject())
        return fileError(lineOf({}), shape);
    const QJsonObject top = document.object();
    const JsonLines::Repeat &repeat = lines.repeat();
    // A key repeated in the top object itself, whose path is empty.
    if (repeat.found && repeat.object.isEmpty())
        return fileError(repeat.line, u"the key %1 is given twice"_s.arg(quoted(repeat.key)));
    // Keys come in sorted order, so the alphabetically first unknown key is reported.
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (it.key() != u"version" && it.key() != u"profiles")
            return fileError(
                lineOf({ it.key() }), u"unknown key %1; %2"_s.arg(quoted(it.key()), shape));
    }
    if (top.contains(u"version"_s) && top.value(u"version"_s) != QJsonValue(1))
        return fileError(lineOf({ u"version"_s }),
            u"\"version\" must be 1, the version of the format that this program reads"_s);
    // Covers both a missing "profiles" and one that is no list, with a message for each.
    if (!top.value(u"profiles"_s).isArray())
        return fileError(lineOf({ u"profiles"_s }),
            top.contains(u"profiles"_s) ? u"\"profiles\" must be a list: [{...}, ...]"_s
                                        : u"no \"profiles\"; "_s + shape);

    const QJsonArray profiles = top.value(u"profiles"_s).toArray();
    QSet<QString> names;
    // Each profile is judged alone: its fault is recorded and the loop goes on, so valid profiles
    // of a file with faults are still kept.
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const QString index = QString::number(i);
        const auto profileError
            = [&](const QString &name, const QString &path, const QString &message) {
                  // Named by its 1-based position when it has no text name, e.g. "profile 3".
                  const QString who = name.isEmpty() ? u"profile %1"_s.arg(i + 1)
                                                     : u"profile %1"_s.arg(quoted(name));
                  const QString full = path.isEmpty()
                      ? pathOf({ u"profiles"_s, index })
                      : pathOf({ u"profiles"_s, index }) + PathSeparator + path;
                  result.errors.append({ fileName, lines.line(full), who + u": "_s + message });
              };
        if (!profiles.at(i).isObject()) {
            profileError(QString(), QString(), u"a profile must be an object: {\"name\": ...}"_s);
            continue;
        }
        const QJsonObject object = profiles.at(i).toObject();
        const QString name
            = object.value(u"name"_s).isString() ? object.value(u"name"_s).toString() : QString();
        // Only a repeat directly in this profile's object is reported here.
        if (repeat.found && repeat.object == pathOf({ u"profiles"_s, index })) {
            result.errors.append({ fileName, repeat.line,
                u"profile %1: the key %2 is given twice"_s.arg(
                    name.isEmpty() ? QString::number(i + 1) : quoted(name), quoted(repeat.key)) });
            continue;
        }
        // The first unknown key as the file has it.
        QString unknown;
        int unknownLine = 0;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (profileKeys().contains(it.key()))
                continue;
            const int line = lineOf({ u"profiles"_s, index, it.key() });
            if (unknown.isNull() || line < unknownLine) {
                unknown = it.key();
                unknownLine = line;
            }
        }
        ResultProfile profile;
        // A temporary checker, so its references to object and profile stay valid.
        const Fault fault = ProfileChecker(object, profile).check(unknown);
        if (fault.found) {
            profileError(name, fault.path, fault.message);
            continue;
        }
        // Within a file, the first valid profile of a name wins; a later one is a fault, reported
        // at its "name".
        if (names.contains(profile.name)) {
            profileError(name, u"name"_s,
                u"a profile of this name comes earlier in the file; each name once"_s);
            continue;
        }
        names.insert(profile.name);
        profile.file = fileName;
        result.profiles.append(profile);
    }
    return result;
}

ProfileFile ReadProfileFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ProfileFile result;
        result.errors.append({ path, 0, u"cannot be read: %1"_s.arg(file.errorString()) });
        return result;
    }
    const QByteArray text = file.readAll();
    // Reading can fail after a successful open.
    if (file.error() != QFileDevice::NoError) {
        ProfileFile result;
        result.errors.append({ path, 0, u"cannot be read: %1"_s.arg(file.errorString()) });
        return result;
    }
    return ParseProfileFile(text, path);
}

QString ShippedProfilesFile()
{
    // Next to the executable, in a results folder.
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"results/engines.json"_s);
}

QString UserProfilesFolder()
{
    // The user's own profiles, under the platform's configuration folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/Web Tavrin/profiles"_s;
}

void ResultProfiles::addFolder(const QString &folder)
{
    const QDir dir(folder);
    // A missing folder is no error: the user's folder need not exist.
    if (!dir.exists())
        return;
    // System: a link that leads nowhere is a file the user meant too.
    const QFileInfoList entries
        = dir.entryInfoList({ u"*.json"_s }, QDir::Files | QDir::System, QDir::Name);
    // An unreadable folder lists nothing; only then is it reported.
    if (entries.isEmpty() && !QFileInfo(folder).isReadable()) {
        m_errors.append({ folder, 0, u"cannot be read"_s });
        return;
    }
    // Anything else that exists, such as a device or a pipe, is reported and never opened.
    for (const QFileInfo &entry : entries) {
        // Only a plain file is read: a named pipe would never end.
        if (entry.isFile())
            addFile(entry.filePath());
        else if (!entry.exists())
            m_errors.append(
                { entry.filePath(), 0, u"cannot be read: the link leads to no file"_s });
        else
            m_errors.append({ entry.filePath(), 0, u"cannot be read: not a file"_s });
    }
}

void ResultProfiles::addFile(const QString &path)
{
    add(ReadProfileFile(path));
}

void ResultProfiles::add(const ProfileFile &file)
{
    // A profile whose name is already present is skipped without an error: the first one added
    // wins.
    m_errors += file.errors;
    for (const ResultProfile &profile : file.profiles) {
        if (!byName(profile.name))
            m_profiles.append(profile);
    }
}

ResultProfiles ResultProfiles::installed()
{
    // The user's folder goes first so that its profiles replace shipped ones of the same name.
    ResultProfiles profiles;
    profiles.addFolder(UserProfilesFolder());
    profiles.addFile(ShippedProfilesFile());
    return profiles;
}

ResultProfiles ResultProfiles::fromFolder(const QString &folder)
{
    ResultProfiles profiles;
    // Unlike in addFolder(), a missing folder here is an error.
    if (!QFileInfo(folder).isDir()) {
        profiles.m_errors.append({ folder, 0, u"is not a folder"_s });
        return profiles;
    }
    profiles.addFolder(folder);
    return profiles;
}

const ResultProfile *ResultProfiles::byName(const QString &name) const
{
    // A linear search; the pointer points into m_profiles and holds only until the list changes.
    for (const ResultProfile &profile : m_profiles) {
        if (profile.name == name)
            return &profile;
    }
    return nullptr;
}

QJsonArray ResultProfiles::candidates(const QUrl &page) const
{
    // For profiles A (no match), B (match) and C (no match) the result is B, A, C: each group in
    // list order, matches first.
    QJsonArray matching;
    QJsonArray others;
    for (const ResultProfile &profile : m_profiles) {
        const bool match = profile.matchesAddress(page);
        QJsonObject candidate = profile.json;
        candidate.insert(u"addressMatch"_s, match);
        (match ? matching : others).append(candidate);
    }
    for (const QJsonValue &candidate : std::as_const(others))
        matching.append(candidate);
    return matching;
}

QByteArray ResultProfiles::toFileText() const
{
    // Writes each profile's object as it was read, in list order; add() keeps only one profile per
    // name.
    QJsonArray profiles;
    for (const ResultProfile &profile : m_profiles)
        profiles.append(profile.json);
    return QJsonDocument(QJsonObject { { u"version"_s, 1 }, { u"profiles"_s, profiles } })
        .toJson(QJsonDocument::Compact);
}
