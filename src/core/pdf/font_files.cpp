/*
 * Finds the font files on disk and sorts them into the fixed slots, the script map and the
 * fallback list of one `FontFiles`. Faces in fixed places are looked up one by one by relative
 * path, while the Noto text faces come from a single listing of one folder, matched against names
 * built from ICU script names. A file that is not found leaves its slot empty, and a script or
 * fallback without a file gets no entry. The table is built on the first call of `installed()` and
 * shared from then on.
 */
#include "core/pdf/font_files.h"

#include "core/pdf/script_info.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unicode/uscript.h>

#include <iterator>
#include <set>
#include <string>

namespace pdf {

namespace {

QString located(const QString& relative, QStandardPaths::LocateOption option)
{
    // The fallback path is returned without a check that it exists, so the callers find out:
    // `locate` with `isFile()`, `NotoFolder` by listing a folder that yields no names when it is
    // absent.
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative, option);
    // Where the packages put them, also when XDG_DATA_DIRS leaves that folder out.
    return found.isEmpty() ? QStringLiteral("/usr/share/") + relative : found;
}

FontFile locate(const char* relative_path, int index = 0)
{
    const QString found = located(QStringLiteral("fonts/") + QLatin1String(relative_path), QStandardPaths::LocateFile);
    if (!QFileInfo(found).isFile())
        return {};
    return {found, index};
}

// The Noto files, by name.
class NotoFolder {
public:
    NotoFolder() : folder_(located(QStringLiteral("fonts/truetype/noto"), QStandardPaths::LocateDirectory))
    {
        // Read once, so that the lookups for each script code search a set in memory and not the
        // disk. Only one folder is listed, the one `located` settles on.
        const QStringList names = QDir(folder_).entryList({QStringLiteral("*.ttf")}, QDir::Files);
        names_ = std::set<QString>(names.begin(), names.end());
    }

    FontFile file(const QString& name) const
    {
        if (!names_.count(name))
            return {};
        return {folder_ + QLatin1Char('/') + name, 0};
    }

    // Noto Sans <family>, else Noto Serif <family>.
    ScriptFont family(const QString& family) const
    {
        // The regular face alone decides: a Sans family without a bold still wins over a Serif one
        // that has it, and the two kinds are never mixed. For "Tibetan",
        // NotoSansTibetan-Regular.ttf is tried before NotoSerifTibetan-Regular.ttf.
        for (const char* kind : {"NotoSans", "NotoSerif"}) {
            const QString stem = QLatin1String(kind) + family;
            ScriptFont font{file(stem + QStringLiteral("-Regular.ttf")), file(stem + QStringLiteral("-Bold.ttf"))};
            if (font.regular.available())
                return font;
        }
        return {};
    }

private:
    QString folder_;
    std::set<QString> names_;
};

// The family name Noto gives a script: Unicode's name without its underscores ("Old_Italic" is
// "OldItalic"), but for the few it spells otherwise.
QString noto_family(int script)
{
    // ICU spells this one "Nko", and the file names are matched with their case.
    if (script == USCRIPT_NKO)
        return QStringLiteral("NKo");
    const char* name = uscript_getName(static_cast<UScriptCode>(script));
    return name ? QString::fromLatin1(name).remove(QLatin1Char('_')) : QString();
}

} // namespace

const ScriptFont* FontFiles::for_script(int script) const
{
    const auto found = scripts.find(script);
    return found == scripts.end() ? nullptr : &found->second;
}

const FontFiles& FontFiles::installed()
{
    // Initialised once, also when several threads call together; fonts installed later are not
    // seen until the program restarts.
    static const FontFiles files = [] {
        FontFiles f;
        const char* const core[] = {"LiberationSans-Regular", "LiberationSans-Bold", "LiberationSans-Italic",
                                    "LiberationSans-BoldItalic", "LiberationMono-Regular", "LiberationMono-Bold",
                                    "LiberationMono-Italic", "LiberationMono-BoldItalic"};
        static_assert(std::size(core) == std::tuple_size_v<decltype(f.core)>);
        for (std::size_t i = 0; i < f.core.size(); ++i)
            f.core[i] = locate(("truetype/liberation2/" + std::string(core[i]) + ".ttf").c_str());
        f.sans = locate("truetype/dejavu/DejaVuSans.ttf");
        f.sans_bold = locate("truetype/dejavu/DejaVuSans-Bold.ttf");
        f.sans_oblique = locate("truetype/dejavu/DejaVuSans-Oblique.ttf");
        f.sans_bold_oblique = locate("truetype/dejavu/DejaVuSans-BoldOblique.ttf");
        f.mono = locate("truetype/dejavu/DejaVuSansMono.ttf");
        // Face 0 of the collection, "WenQuanYi Zen Hei": Chinese, Japanese kana and Korean
        // Hangul in one face.
        f.cjk = locate("truetype/wqy/wqy-zenhei.ttc", 0);

        const NotoFolder noto;
        for (int script = 0; script < USCRIPT_CODE_LIMIT; ++script) {
            // DejaVu and the CJK face draw the scripts whose letters need no shaping, but for
            // those Noto has a family of its own for.
            if (script::is_simple(script) && script != USCRIPT_ARMENIAN && script != USCRIPT_GEORGIAN
                && script != USCRIPT_ETHIOPIC && script != USCRIPT_CHEROKEE && script != USCRIPT_CANADIAN_ABORIGINAL
                && script != USCRIPT_YI)
                continue;
            const QString family = noto_family(script);
            if (family.isEmpty())
                continue;
            // Script codes without a Noto file are left out, so a family that `for_script` finds
            // here has a regular face, though its bold may be empty.
            const ScriptFont font = noto.family(family);
            if (font.regular.available())
                f.scripts[script] = font;
        }
        f.marked = noto.file(QStringLiteral("NotoSans-Regular.ttf"));
        f.marked_bold = noto.file(QStringLiteral("NotoSans-Bold.ttf"));
        f.marked_italic = noto.file(QStringLiteral("NotoSans-Italic.ttf"));
        f.marked_bold_italic = noto.file(QStringLiteral("NotoSans-BoldItalic.ttf"));
        for (const char* name : {"NotoSans-Regular.ttf", "NotoSansSymbols-Regular.ttf", "NotoSansSymbols2-Regular.ttf",
                                 "NotoSansMath-Regular.ttf", "NotoMusic-Regular.ttf"}) {
            const FontFile file = noto.file(QLatin1String(name));
            if (file.available())
                f.fallbacks.push_back(file);
        }
        // Looked up by path, so it is found even outside the folder that `noto` listed.
        f.emoji = locate("truetype/noto/NotoColorEmoji.ttf");
        return f;
    }();
    return files;
}

} // namespace pdf
