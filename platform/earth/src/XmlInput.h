// Guards on a text before TinyXML parses it (inside the library only).
// Element nesting is bounded: TinyXML's parser, copies and destructor recurse
// once per level, so a file of a few hundred kilobytes of nested elements
// would overflow the stack. And the text is padded with zero bytes: in UTF-8
// mode TinyXML steps over a whole multi-byte character from its lead byte,
// so a lead byte at the very end would step past the terminating zero.
#pragma once

#include <cstddef>
#include <string>

namespace earth {

// Deepest element nesting accepted in an XML text read by the library.
constexpr int kMaxXmlDepth = 256;

// Whether the text's elements nest no deeper than maxDepth. Comments,
// CDATA sections, processing instructions, declarations and quoted
// attribute values are skipped; empty-element tags do not nest.
inline bool xmlDepthWithin(const std::string& text, int maxDepth = kMaxXmlDepth)
{
    int depth = 0;
    const size_t n = text.size();
    auto skipPast = [&](size_t from, const char* end) {
        const size_t at = text.find(end, from);
        return at == std::string::npos ? n : at + std::char_traits<char>::length(end);
    };
    size_t i = 0;
    while (i < n) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            i = skipPast(i + 4, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i = skipPast(i + 9, "]]>");
        } else if (i + 1 < n && (text[i + 1] == '?' || text[i + 1] == '!')) {
            i = skipPast(i + 2, ">");
        } else {
            const bool closing = i + 1 < n && text[i + 1] == '/';
            // The tag's end, past quoted attribute values.
            size_t j = i + 1;
            char quote = 0;
            for (; j < n; ++j) {
                if (quote) {
                    if (text[j] == quote)
                        quote = 0;
                } else if (text[j] == '"' || text[j] == '\'') {
                    quote = text[j];
                } else if (text[j] == '>') {
                    break;
                }
            }
            if (closing)
                --depth;
            else if (!(j < n && text[j - 1] == '/'))
                ++depth;
            if (depth > maxDepth)
                return false;
            i = j + 1;
        }
    }
    return true;
}

// The text with zero bytes after it for TinyXML (see above): parse c_str().
inline std::string paddedForTinyXml(const std::string& text)
{
    return text + std::string(4, '\0');
}

} // namespace earth
