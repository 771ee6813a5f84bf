/*
 * Answers what a settings key means, which values it takes and whether a given value may be set.
 * The limits and the kind of a key (text, colour or number) come from find_setting_key, while the
 * table here adds only the words shown to the user. check_setting_value lets folder keys through
 * first, then decides by kind, and numbers end in check_whole_number, which also works alone with
 * limits of the caller's own. Nothing is kept between calls, and a refusal is returned as a
 * finished message.
 */
#include "batch/setting_values.h"

#include "batch/messages.h"
#include "records/settings_keys.h"

#include <strings.h>

namespace kelvane {

namespace {

// Stays English here; allowed_values translates a row's values text when it builds its answer.
constexpr const char* on_off = for_catalog("0 off, 1 on");

// Searched from the top by find_key_help. The values text must never be null, because
// allowed_values reads its first character; an empty one means that only the range is shown. The
// numeric limits are not in this table, so a new code needs its words here and its limit in the
// entry find_setting_key returns.
const t_key_help key_helps[] = {
    {"Top", for_catalog("window stays on top"), on_off},
    {"IPSet", for_catalog("input folder at start-up"), for_catalog("0 none, 1 the last one (ILPath), 2 ISPath")},
    {"OPSet", for_catalog("output folder at start-up"), for_catalog("0 none, 1 the last one (OLPath), 2 OSPath")},
    {"EndMes", for_catalog("no message box at the end of a conversion"), on_off},
    {"ISPath", for_catalog("the given start-up input folder"), ""},
    {"OSPath", for_catalog("the given start-up output folder"), ""},
    {"ILPath", for_catalog("the input folder at the last exit"), ""},
    {"OLPath", for_catalog("the output folder at the last exit"), ""},
    {"IH0", for_catalog("input folder history, IH0 (newest) to IH7"), ""},
    {"OH0", for_catalog("output folder history, OH0 (newest) to OH7"), ""},
    {"IFmt", for_catalog("input filter"), for_catalog("0 all formats, 1 BMP, 2 PNG, 3 JPEG, 4 plug-in formats")},
    {"OFmt", for_catalog("output format"),
     for_catalog("0 BMP, 1 PNG, 2 JPEG, 3 lossless JPEG rotation, 4 WebP, 5 AVIF, 6 JPEG XL, 7 JPEG to JPEG XL without "
                 "loss")},
    {"Comment", for_catalog("write the --comment text into PNG and JPEG output"), on_off},
    {"Sharp", for_catalog("sharpen"), on_off},
    {"Resize", for_catalog("shrink keeping the aspect ratio"), on_off},
    {"Vertical", for_catalog("Size is the target"),
     for_catalog("0 width, 1 height, 2 the longer side, 3 the shorter side, 4 the width of a box BoxHeight high "
                 "to fit in, 5 a percentage of both sides")},
    {"Size", for_catalog("target width or height in pixels, or percent by Vertical 5 (0: no shrinking)"), ""},
    {"Quick", for_catalog("shrinking resamples"), for_catalog("0 exactly, 1 quickly, 2 while loading")},
    {"Turn", for_catalog("rotate"), on_off},
    {"TurnPos", for_catalog("rotation"), for_catalog("0 left 90°, 1 180°, 2 right 90°")},
    {"Level", for_catalog("PNG compression level"), ""},
    {"Interlace", for_catalog("interlaced PNG"), on_off},
    {"PGray", for_catalog("grayscale PNG"), on_off},
    {"PAlpha", for_catalog("keep transparency in PNG output (without AlphaBG)"), on_off},
    {"Quality", for_catalog("JPEG quality"), ""},
    {"Progressive", for_catalog("progressive JPEG"), on_off},
    {"JGray", for_catalog("grayscale JPEG"), on_off},
    {"Sample", for_catalog("JPEG chroma sampling"), for_catalog("1 1:1, 2 4:1")},
    {"JMarker", for_catalog("markers kept by lossless JPEG rotation"), for_catalog("0 all, 1 comments only, 2 none")},
    {"WebPQuality", for_catalog("WebP quality (lossless: effort)"), ""},
    {"WebPLossless", for_catalog("lossless WebP"), on_off},
    {"WebPMethod", for_catalog("WebP method"), for_catalog("0 fastest to 6 smallest")},
    {"AVIFQuality", for_catalog("AVIF quality"), ""},
    {"AVIFLossless", for_catalog("lossless AVIF"), on_off},
    {"AVIFSpeed", for_catalog("AVIF encoder speed"), for_catalog("0 slowest to 10 fastest")},
    {"AVIFSample", for_catalog("AVIF chroma sampling"), for_catalog("0 4:4:4, 1 4:2:2, 2 4:2:0")},
    {"JXLQuality", for_catalog("JPEG XL quality (90 is distance 1.0)"), ""},
    {"JXLLossless", for_catalog("lossless JPEG XL"), on_off},
    {"JXLEffort", for_catalog("JPEG XL effort"), for_catalog("1 fastest to 9 smallest")},
    {"SetName", for_catalog("output names"),
     for_catalog("0 from the input name, 1 numbered (--name-base), 2 by NamePattern (--name)")},
    {"PNum", for_catalog("least digits of numbered names"), ""},
    {"SNum", for_catalog("first number of numbered names"), ""},
    {"Save", for_catalog("when the output name exists"),
     for_catalog("0 skip, 1 overwrite, 2 save under another name, 3 overwrite only when older than the input")},
    {"Threads", for_catalog("files converted at once"), for_catalog("0 one per processor, 1 one after another")},
    {"ExifTurn", for_catalog("turn pictures upright by their EXIF Orientation"), on_off},
    {"ToSRGB", for_catalog("convert embedded colour profiles to sRGB"), on_off},
    {"KeepExif", for_catalog("keep the EXIF, XMP and IPTC in JPEG and PNG output"), on_off},
    {"DropGPS", for_catalog("take the GPS location out of the kept EXIF and XMP"), on_off},
    {"AlphaBG", for_catalog("transparency composited onto AlphaColor"), on_off},
    {"AlphaColor", for_catalog("background colour for transparency"), ""},
    {"RawPreview",
     for_catalog("camera raw files as their embedded preview JPEG when it is as large as the output needs"),
     for_catalog("0 developed, 1 the preview")},
    {"BoxHeight", for_catalog("height of the box to fit in by Vertical 4 (0: as high as Size)"), ""},
    {"PixPerByte",
     for_catalog("a picture of more than 16777216 pixels declaring more than this many pixels for each byte of its "
                 "file is refused before it is read, as a crafted file (0: no limit)"),
     ""},
    {"NamePattern", for_catalog("the pattern of names by SetName 2 (see --name)"), ""},
    {"Trim", for_catalog("lossless JPEG rotation cuts the edge blocks it cannot turn"), on_off},
    {"Frames", for_catalog("one output per page or frame of TIFF, GIF, WebP and HEIF files of several"), on_off},
    {"SPI", for_catalog("plug-in folder (section Path)"), ""},
};

// ISPath ... OLPath, IH0 ... IH7, OH0 ... OH7; the histories share one help row.
std::string folder_help_key(const std::string& key)
{
    // Gives back the table's spelling, not the caller's: "ilpath" becomes "ILPath".
    for (const char* name : {"ISPath", "OSPath", "ILPath", "OLPath"})
        if (strcasecmp(key.c_str(), name) == 0)
            return name;
    // The size test comes first so that key[2] exists. "ih3" becomes "IH0", while "IH8" and "IH10"
    // are no folder keys.
    if (key.size() == 3 && key[2] >= '0' && key[2] <= '7') {
        // Compares two characters only, as the digit has been checked already.
        if (strncasecmp(key.c_str(), "IH", 2) == 0)
            return "IH0";
        if (strncasecmp(key.c_str(), "OH", 2) == 0)
            return "OH0";
    }
    // Empty stands for "not a folder key"; is_folder_key and find_key_help both rely on it.
    return {};
}

// A whole decimal number with an optional sign and nothing else.
std::optional<long> whole_number(const std::string& text)
{
    // The index of the first digit: 1 after a sign, else 0.
    std::size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    // Refuses empty text, a sign alone and more than nine digits, leading zeros included. Nine
    // digits reach at most 999999999, which fits even a 32-bit long, so the sum below cannot
    // overflow.
    if (at == text.size() || text.size() - at > 9)
        return std::nullopt;
    long number = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        // Spaces, a decimal point or a second sign end here: " 7", "1.5" and "--3" are all
        // refused.
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        number = number * 10 + (text[i] - '0');
    }
    // The sign is applied last: "-12" adds up to 1, then 12, and returns -12. text[0] exists,
    // since empty text has already returned.
    return text[0] == '-' ? -number : number;
}

}  // namespace

// The pointer leads into the static table, so it stays valid and the caller must not free it. Null
// means that no row has this key.
const t_key_help* find_key_help(const std::string& key)
{
    // Folder keys are mapped first because the histories have one row each: "OH5" is looked up as
    // "OH0". Other keys are looked up as given.
    std::string folder_key = folder_help_key(key);
    const std::string& name = folder_key.empty() ? key : folder_key;
    for (const auto& help : key_helps)
        if (strcasecmp(help.key, name.c_str()) == 0)
            return &help;
    return nullptr;
}

bool is_folder_key(const std::string& key) { return !folder_help_key(key).empty(); }

// Builds the text from the same limits that check_setting_value tests, so the message and the
// check agree.
std::string allowed_values(const std::string& key)
{
    const t_setting_key* entry = find_setting_key(key);
    // An unknown key gets the same answer as a text key. check_setting_value reports unknown keys
    // before it asks here.
    if (!entry || entry->text)
        return translate("any text");
    if (entry->colour)
        return translate("RRGGBB, six hexadecimal digits");
    std::string range = fill(translate("{1} to {2}"), {std::to_string(entry->lowest), std::to_string(entry->highest)});
    const t_key_help* help = find_key_help(key);
    // Adds the meanings of the codes only where the row has some; a plain number such as a quality
    // shows its range alone.
    if (help && help->values[0] != '\0')
        range += " (" + std::string(translate(help->values)) + ")";
    return range;
}

std::optional<std::string> check_setting_value(const std::string& key, const std::string& value,
                                               const std::string& shown_as)
{
    // Must come before the lookup below: the settings record does not hold the folder keys, so
    // they would be reported as unknown.
    if (is_folder_key(key))
        return std::nullopt;
    const t_setting_key* entry = find_setting_key(key);
    if (!entry)
        return fill(translate("unknown setting {1} (see --help-settings)"), {key});
    if (entry->text)
        return std::nullopt;
    // The message is built only when the colour does not parse. Its arm names the optional type
    // because nullopt and a plain string have no common type.
    if (entry->colour)
        return parse_colour(value)
                   ? std::nullopt
                   : std::optional<std::string>(fill(translate("invalid value '{1}' for {2}: allowed: {3}"),
                                                     {value, shown_as, allowed_values(key)}));
    return check_whole_number(value, shown_as, entry->lowest, entry->highest, allowed_values(key));
}

// Tells text that is no number apart from a number outside the limits, with a message for each.
// allowed is only quoted, never compared, so the caller must pass text that matches lowest and
// highest.
std::optional<std::string> check_whole_number(const std::string& value, const std::string& shown_as, long lowest,
                                              long highest, const std::string& allowed)
{
    auto number = whole_number(value);
    if (!number)
        return fill(translate("invalid value '{1}' for {2}: not a whole number; allowed: {3}"),
                    {value, shown_as, allowed});
    // Both limits are included: for 1 to 100, the values 1 and 100 pass while 0 and 101 are
    // refused.
    if (*number < lowest || *number > highest)
        return fill(translate("invalid value '{1}' for {2}: out of range; allowed: {3}"), {value, shown_as, allowed});
    return std::nullopt;
}

}  // namespace kelvane
