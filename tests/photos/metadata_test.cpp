// Kept metadata read back by exiftool: EXIF, XMP and IPTC in JPEG and PNG
// output with KeepExif, the GPS location gone from the EXIF and the XMP with
// DropGPS, and the input's ICC profile in the output with ToSRGB 0.
#include "formats/xmp.h"
#include "records/settings.h"
#include "tests/photos/photo_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kelvane {

namespace {

std::string q(const std::string& path) { return "'" + path + "'"; }

// The tags asked for, in their order, "-" for each one missing.
std::vector<std::string> tags_of(const std::string& path, const std::vector<std::string>& tags)
{
    std::string command = "exiftool -s -s -s -f -n";
    for (const std::string& tag : tags)
        command += " -" + tag;
    const std::string listing = path + ".tags";
    // In parentheses: run_tool sends the command's own output away.
    if (!run_tool("(" + command + " " + q(path) + " > " + q(listing) + ")"))
        return {};
    std::vector<std::string> values;
    std::ifstream in(listing);
    for (std::string line; std::getline(in, line);)
        values.push_back(line);
    return values;
}

const std::vector<std::string> asked = {"EXIF:Make",        "EXIF:Orientation", "EXIF:ExifImageWidth",
                                        "EXIF:GPSLatitude", "XMP:Title",        "XMP:GPSLatitude",
                                        "IPTC:Keywords",    "IPTC:City",        "EXIF:ThumbnailLength"};

// A photo stored on its side with a thumbnail, its location in the EXIF
// and in the XMP, and IPTC records, all written by exiftool.
std::string tagged_photo(TempDir& dir)
{
    t_encode_options options;
    options.markers = {{JPEG_APP0 + 1, exif_payload(make_exif({true, 6, 48, 32, true}))}};
    const std::string input = dir.write("in.jpg", encode_jpeg(photo_picture(48, 32), options));
    EXPECT_TRUE(run_tool("exiftool -q -overwrite_original -EXIF:Make=Kelvane -GPSLatitude=35.6586 "
                         "-GPSLatitudeRef=N -GPSLongitude=139.7454 -GPSLongitudeRef=E -XMP-dc:Title=Tower "
                         "-XMP-exif:GPSLatitude=35.6586 -XMP-exif:GPSLongitude=139.7454 -IPTC:Keywords=kelvane "
                         "-IPTC:City=Tokyo " +
                         q(input)));
    return input;
}

TEST(KeptMetadata, ExifXmpAndIptcInJpegAndPngOutputWithOrWithoutTheLocation)
{
    TempDir dir;
    const std::string input = tagged_photo(dir);
    ASSERT_EQ(tags_of(input, asked),
              (std::vector<std::string>{"Kelvane", "6", "48", "35.6586", "Tower", "35.6586", "kelvane", "Tokyo",
                                        tags_of(input, {"EXIF:ThumbnailLength"}).at(0)}));
    struct t_case {
        const char* what;
        t_output_format format;
        const char* extension;
        bool drop_gps;
    };
    const t_case cases[] = {
        {"JPEG", t_output_format::jpeg, ".jpg", false},
        {"JPEG without the location", t_output_format::jpeg, ".jpg", true},
        {"PNG", t_output_format::png, ".png", false},
        {"PNG without the location", t_output_format::png, ".png", true},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSession t;
        t.settings.output_format = c.format;
        t.settings.keep_exif = 1;
        t.settings.drop_gps = c.drop_gps;
        const std::string output = dir.file(std::string("out") + c.extension);
        ASSERT_FALSE(convert_one(t, input, output).failed());
        // Upright, 32 wide, no thumbnail; the location as asked.
        const std::string gps = c.drop_gps ? "-" : "35.6586";
        const std::vector<std::string> want = {"Kelvane", "1", "32", gps, "Tower", gps, "kelvane", "Tokyo", "-"};
        EXPECT_EQ(tags_of(output, asked), want);
        // Read back from the output, as an input: the same again.
        TestSession again;
        again.settings.output_format = t_output_format::jpeg;
        again.settings.keep_exif = 1;
        const std::string second = dir.file(std::string("again_") + c.extension + ".jpg");
        ASSERT_FALSE(convert_one(again, output, second).failed());
        EXPECT_EQ(tags_of(second, asked), want);
        EXPECT_EQ(tags_of(second, {"EXIF:GPSLongitude", "XMP:GPSLongitude"}),
                  (std::vector<std::string>(2, c.drop_gps ? "-" : "139.7454")));
    }
    // Without KeepExif nothing is kept.
    for (t_output_format format : {t_output_format::jpeg, t_output_format::png}) {
        TestSession plain;
        plain.settings.output_format = format;
        ASSERT_FALSE(convert_one(plain, input, dir.file("plain")).failed());
        EXPECT_EQ(tags_of(dir.file("plain"), asked), std::vector<std::string>(asked.size(), "-"));
    }
}

// WebP, AVIF and JPEG XL have no place for IPTC; the EXIF and XMP go into
// their own places as for JPEG and PNG.
TEST(KeptMetadata, ExifAndXmpInWebpAvifAndJpegXlOutput)
{
    TempDir dir;
    const std::string input = tagged_photo(dir);
    const std::vector<std::string> tags(asked.begin(), asked.begin() + 6);
    for (t_output_format format : {t_output_format::webp, t_output_format::avif, t_output_format::jxl})
        for (int keep : {0, 1})
            for (int drop_gps : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << static_cast<int>(format) << " keep " << keep << " drop " << drop_gps);
                TestSession t;
                t.settings.output_format = format;
                t.settings.keep_exif = static_cast<std::uint8_t>(keep);
                t.settings.drop_gps = static_cast<std::uint8_t>(drop_gps);
                const std::string output = dir.file("out");
                ASSERT_FALSE(convert_one(t, input, output).failed());
                const std::string gps = drop_gps ? "-" : "35.6586";
                const std::vector<std::string> kept = {"Kelvane", "1", "32", gps, "Tower", gps};
                EXPECT_EQ(tags_of(output, tags), keep ? kept : std::vector<std::string>(tags.size(), "-"));
            }
}

// With ToSRGB 0 the pixels stay in the input's colours, and the output says
// which: its profile is the input's, byte for byte. A gray output carries
// no RGB profile.
TEST(KeptMetadata, UnconvertedColoursKeepTheirProfile)
{
    TempDir dir;
    const t_bytes profile = make_rgb_profile(t_test_space::adobe_rgb);
    t_encode_options options;
    options.markers = icc_markers(profile, 200);
    const std::string input = dir.write("in.jpg", encode_jpeg(photo_picture(48, 32), options));
    struct t_case {
        const char* what;
        t_output_format format;
        bool to_srgb;
        bool gray;
        bool carries;
    };
    const t_case cases[] = {
        {"JPEG", t_output_format::jpeg, false, false, true},
        {"PNG", t_output_format::png, false, false, true},
        {"JPEG converted", t_output_format::jpeg, true, false, false},
        {"PNG converted", t_output_format::png, true, false, false},
        {"gray JPEG", t_output_format::jpeg, false, true, false},
        {"gray PNG", t_output_format::png, false, true, false},
        {"WebP", t_output_format::webp, false, false, true},
        {"AVIF", t_output_format::avif, false, false, true},
        {"AVIF converted", t_output_format::avif, true, false, false},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSession t;
        t.settings.output_format = c.format;
        t.settings.to_srgb = c.to_srgb;
        t.settings.jpeg_gray = t.settings.png_gray = c.gray;
        const std::string output = dir.file("out");
        ASSERT_FALSE(convert_one(t, input, output).failed());
        ASSERT_TRUE(run_tool("(exiftool -b -ICC_Profile " + q(output) + " > " + q(output + ".icc") + " || true)"));
        EXPECT_EQ(read_file_bytes(output + ".icc"), c.carries ? profile : t_bytes{});
    }
}

// The location's properties go, under whatever prefix the packet gives the
// EXIF schema, as attributes and as elements; everything else stays.
TEST(KeptMetadata, XmpLosesExactlyItsGpsProperties)
{
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:e='http://ns.adobe.com/exif/1.0/' e:GPSLatitude='35,39.5N' e:ExposureTime='1/60'"
        " xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
        " <e:GPSLongitude>139,44.7E</e:GPSLongitude>\n"
        " <e:GPSVersionID/>\n"
        " <e:GPSDestBearing><rdf:Alt><e:GPSDestBearing>1</e:GPSDestBearing></rdf:Alt></e:GPSDestBearing>\n"
        " <dc:GPSNote>not the EXIF schema</dc:GPSNote>\n"
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const std::string want =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:e='http://ns.adobe.com/exif/1.0/' e:ExposureTime='1/60'"
        " xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
        " <dc:GPSNote>not the EXIF schema</dc:GPSNote>\n"
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const auto out = xmp_without_gps(std::span(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()));
    EXPECT_EQ(std::string(out.begin(), out.end()), want);
    // A packet cut inside an element is left as it is.
    const std::string cut = packet.substr(0, packet.find("139,44"));
    const auto left = xmp_without_gps(std::span(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()));
    EXPECT_EQ(std::string(left.begin(), left.end()).find("GPSLongitude") != std::string::npos, true);
}

}  // namespace

}  // namespace kelvane
