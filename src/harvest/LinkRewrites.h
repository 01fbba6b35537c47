#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>
#include <vector>

// Rewrites of a harvest's links for today's pages, each off unless asked for: relative links made
// absolute, search engines' redirect links replaced by their targets, and each address listed
// once. With all of them off a harvest lists exactly what it always did.
struct LinkRewrites {
    // Resolve every link that does not begin with "http" against base, the document's base
    // address (its <base href>, else its own address).
    bool resolveRelative = false;
    QUrl base;
    // Replace a search engine's redirect link by the address it redirects to.
    bool unwrapRedirects = false;
    // Keep each address once, at its first place (see AddressKey).
    bool skipDuplicates = false;

    bool rewritesLinks() const { return resolveRelative || unwrapRedirects; }
    bool any() const { return rewritesLinks() || skipDuplicates; }
};

// Applies the rewrites in their order: resolve, then unwrap, then drop duplicates. A relative link
// that resolves to no web address stays as it was (and so is not listed, as before); a relative
// redirect is unwrapped once resolved, and also when it is one of the engines' relative forms.
// The list is taken by value: a caller that moves it in has it rewritten in place.
QStringList RewriteLinks(QStringList links, const LinkRewrites &rewrites);

// --- Resolving relative links ----------------------------------------------------------------

// Resolves links against one base address. A link is resolved as a browser resolves the target
// of an anchor (the URL standard's rules for http and https, through QUrl::resolved) and the
// result is written fully encoded, the form a browser sends: non-ASCII in the path as UTF-8
// percent escapes, a non-ASCII host in its ASCII (punycode) form.
//
// Nothing comes back for a link to the page itself ("" or a bare "#part"), for a link with a
// scheme of its own (javascript:, data:, mailto:, ...), or when the result is no http or https
// address with a host. Common relative forms are resolved by a string shortcut that gives the same
// text as QUrl, since a page holds tens of thousands of them.
class LinkResolver
{
public:
    // Skip sends every link through QUrl: the reference that the shortcut must agree with.
    enum class Shortcut { Use, Skip };
    explicit LinkResolver(const QUrl &base, Shortcut shortcut = Shortcut::Use);

    std::optional<QString> resolve(QStringView link) const;
    // The same into a buffer of the caller's, which keeps its memory from one link to the next;
    // false (into left in any state) when nothing is listed.
    bool resolve(QStringView link, QString &into) const;

private:
    // The string shortcut: false when it does not take the link. It lists every link it takes.
    bool resolveSimple(QStringView link, QString &into) const;
    bool resolvePlain(QStringView link, QString &into) const;
    // Everything else, through QUrl.
    std::optional<QString> resolveByUrl(QStringView link) const;

    QUrl m_base;
    bool m_webBase = false; // an http or https base with a host: results can be web addresses
    // The base's parts, fully encoded, for the shortcut.
    QString m_scheme;
    QString m_origin; // "scheme://authority"; empty when the shortcut is not used
    QString m_path; // never empty: "/" at least
    QString m_query; // with its "?", or empty when the base has none
};

std::optional<QString> ResolveLink(QStringView link, const QUrl &base);
// The same through QUrl for every link, without the shortcut: what ResolveLink must agree with.
std::optional<QString> ResolveLinkByUrl(QStringView link, const QUrl &base);

// --- Unwrapping redirect links -------------------------------------------------------------

// The target of a search engine's redirect link, or the link itself when it is none, or when its
// target does not decode to an http or https address. Known forms:
// - Google: /url?q=TARGET or /url?url=TARGET, on a google.* host or relative ("/url?...");
// - Bing: /ck/a?...&u=a1BASE64URL on bing.com or relative ("/ck/a?...");
// - DuckDuckGo: /l/?uddg=TARGET on duckduckgo.com, "//duckduckgo.com/l/?..." or relative
//   ("/l/?uddg=...");
// - Yahoo: .../RU=TARGET/RK=... on r.search.yahoo.com.
// TARGET is percent-encoded; the result is the decoded target.
QString UnwrapRedirect(const QString &link);

// --- Duplicates ----------------------------------------------------------------------------

// Two addresses are the same when they differ only in the case of the ASCII letters of the scheme
// and of the host: "HTTP://Example.COM/a" and "http://example.com/a" are one address,
// "http://example.com/A" another. Path, query, fragment, user name and port compare exactly, and
// so does a text with no scheme. The key is the address with those letters in lower case; it is
// found by one scan, never by parsing the address as a URL, so that a list of a million
// addresses is keyed in a few tens of milliseconds.
QString AddressKey(QStringView address);
// The same key for an address held as UTF-8: for valid UTF-8 it is AddressKey()'s in UTF-8.
QByteArray AddressKeyUtf8(QByteArrayView address);

// A hash of the key and a comparison of keys, without making the key. Equal keys hash alike;
// so do a few other addresses (those that differ in the case of their path), which only the
// comparison tells apart.
size_t AddressKeyHash(QStringView address);
size_t AddressKeyHash(QByteArrayView address);
bool SameAddress(QStringView a, QStringView b);
bool SameAddress(QByteArrayView a, QByteArrayView b);

// Which of the addresses repeat an earlier one's key: their positions, in ascending order. The
// views must stay valid during the call. A million addresses take a small part of a second: the
// addresses are sorted into small groups by hash first, so that the table each group is matched
// in stays in the processor's cache.
QList<qsizetype> RepeatedAddresses(const std::vector<QStringView> &addresses);
QList<qsizetype> RepeatedAddresses(const std::vector<QByteArrayView> &addresses);

// The indexes of the entries whose address an earlier entry already has, in ascending order.
QList<qsizetype> DuplicateIndexes(const QStringList &addresses);
// Each address once, at its first place.
QStringList SkipDuplicates(const QStringList &addresses);
// The entries of batch, in order, whose address is neither in existing nor earlier in batch.
QStringList NewAddresses(const QStringList &existing, const QStringList &batch);

// --- One link at a time --------------------------------------------------------------------

// Resolving and unwrapping of one link, as RewriteLinks() does them, for a caller that goes
// through the links once (the command line writes each link as it comes).
class LinkRewriter
{
public:
    explicit LinkRewriter(const LinkRewrites &rewrites);

    // The link as the rewrites leave it; nothing when they leave it as it was.
    std::optional<QString> rewrite(QStringView link) const;
    // The same into a buffer of the caller's, reused from one link to the next; false (into left
    // in any state) when the rewrites leave the link as it was.
    bool rewrite(QStringView link, QString &into) const;

private:
    LinkRewrites m_rewrites;
    LinkResolver m_resolver;
};

// The addresses seen so far, by key, for skipping duplicates one link at a time. It keeps only a
// hash and a position for each: the text at an earlier position, wanted only when two hashes
// match, is asked for from the caller, who can make it again rather than keep it.
class SeenAddresses
{
public:
    explicit SeenAddresses(qsizetype expected);

    // Adds the address, at its position, unless an earlier one has its key; true when added.
    // textAt(position) gives the text of an earlier address (a QString).
    template <typename TextAt> bool insert(QStringView address, qsizetype position, TextAt textAt)
    {
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            grow(textAt);
        const size_t hash = AddressKeyHash(address);
        const quint32 tag = quint32(quint64(hash) >> 32);
        size_t slot = hash & m_mask;
        while (const quint32 taken = m_slots[slot].position) {
            if (m_slots[slot].tag == tag && SameAddress(textAt(qsizetype(taken - 1)), address))
                return false;
            slot = (slot + 1) & m_mask;
        }
        m_slots[slot] = { quint32(position + 1), tag };
        ++m_count;
        return true;
    }

private:
    // Eight bytes a slot, so that the table of a large harvest stays small: the lower half of
    // the hash, which places a slot, is worked out again from the text when the table grows.
    struct Slot {
        quint32 position = 0; // plus one; 0 for an empty slot
        quint32 tag = 0; // the upper half of the hash
    };

    template <typename TextAt> void grow(TextAt textAt)
    {
        std::vector<Slot> slots(m_slots.size() * 2);
        const size_t mask = slots.size() - 1;
        for (const Slot &old : m_slots) {
            if (!old.position)
                continue;
            size_t slot = AddressKeyHash(QStringView(textAt(qsizetype(old.position - 1)))) & mask;
            while (slots[slot].position)
                slot = (slot + 1) & mask;
            slots[slot] = old;
        }
        m_slots = std::move(slots);
        m_mask = mask;
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};
