// Finding the installed Unifont and the system's monospace font.
#include "platform/glut/system_files.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <system_error>

namespace console::glut {

std::string installedFont() {
    std::error_code error;
    const std::filesystem::path font = TARVOLIQUE_INSTALLED_FONT;
    // With the error_code overload a lookup that fails counts as false instead of throwing, so an
    // unreadable path gives "" just as a missing file does.
    return std::filesystem::is_regular_file(font, error) ? font.string() : std::string();
}

std::string systemMonospaceFont() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    std::string file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
    if (pattern) {
        // FcFontMatch expects both substitutions done first: the configuration's rules, then
        // defaults for whatever is still unset.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            // Only a face that really is fixed-width: a proportional match would break the grid.
            int spacing = FC_PROPORTIONAL;
            FcChar8* path = nullptr;
            // A face that states no spacing is refused too; dual width (90) fails the test, while
            // mono (100) and charcell (110) pass.
            if (FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch &&
                spacing >= FC_MONO && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
                file = reinterpret_cast<const char*>(path);
            // path points into match, so file must have its copy before this.
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return file;
}

} // namespace console::glut
