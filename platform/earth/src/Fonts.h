// The one font look-up of the earth layer. The suite's data names Windows
// fonts ("simhei.ttf", "微软雅黑", "YouYuan" and the like); on Debian those
// names stand for the CJK font of fonts-wqy-microhei, so Chinese text always
// shows. Internal header.
#pragma once

#include <string>

namespace osgText {
class Font;
}

namespace earth {

// The file of Debian's CJK font when a name (a file name or path with any
// extension, or a family name, any case) is one of the Windows CJK fonts;
// empty otherwise, or when that font is not installed.
std::string cjkFontFile(const std::string& name);

// The font a name stands for, read once per process and shared: a font file
// osgDB finds (its file look-up is taught the Windows CJK names, so plain
// osgText reads find Debian's CJK font too), else an installed font family of
// exactly that name. Null, with one log line per name, when there is none
// (callers keep their default font).
osgText::Font* findFont(const std::string& name);

} // namespace earth
