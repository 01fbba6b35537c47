// The page decoding: byte-order mark, else the charset declared near the page's start, else UTF-8.

#include "FuzzSupport.h"

#include "PageDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes = Fuzz::bytesOf(data, size);
    const PageEncoding encoding = detectPageEncoding(bytes);
    const auto details = [&] {
        return "encoding " + encoding.name + " mark " + QByteArray::number(encoding.bomLength);
    };

    Fuzz::check(!encoding.name.isEmpty(), "no encoding named");
    Fuzz::check(encoding.bomLength >= 0 && encoding.bomLength <= bytes.size(),
        "a byte-order mark longer than the page", details);
    Fuzz::check(encoding.bomLength == 0 || encoding.name.startsWith("UTF-"),
        "a byte-order mark of another encoding", details);

    const QString text = decodePage(bytes);
    Fuzz::check(
        text == decodePage(bytes, encoding), "decodePage detected another encoding", details);
    // A UTF-8 page without a mark is its text as it stands.
    if (encoding.isUtf8() && encoding.bomLength == 0 && bytes.isValidUtf8())
        Fuzz::check(Fuzz::decodeUtf8KeepingBom(bytes) == text, "valid UTF-8 changed in decoding",
            [&] { return details() + " gave " + Fuzz::shown(text); });
    return 0;
}
