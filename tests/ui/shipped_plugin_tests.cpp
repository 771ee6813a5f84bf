// The shipped plug-ins in the window with no settings of their own: their
// formats are listed and previewed, and the plug-in page lists them after
// the user's plug-ins, also after "解除".
#include "tests/plugins/plugin_fixture.h"
#include "tests/ui/page_probe.h"
#include "tests/ui/ui_test_main.h"
#include "ui/control_ids.h"
#include "ui/preview_widget.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTableView>

#include <libheif/heif_version.h>

#include <algorithm>
#include <filesystem>

namespace kelvane {

using namespace page_probe;

// Both tests run against the plug-in files in KELVANE_SHIPPED_PLUGIN_DIR, so a change to a
// plug-in's own name, extension list or file name has to be made in the expected rows here too.
// The input files are made on the spot by external tools, which have to be installed on the
// machine that runs the tests.
class ShippedPluginTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void files_of_the_shipped_formats_are_listed_and_previewed()
    {
        TempDir files;
        // 30 x 20 is the size that the image size box has to show further down for both converted
        // files.
        write_ppm(files.file("source.ppm"), source_picture(30, 20));
        run_tool("cwebp -quiet -lossless " + quoted(files.file("source.ppm")) + " -o " +
                 quoted(files.file("photo.webp")));
        run_tool("convert-im6.q16 " + quoted(files.file("source.ppm")) + " " + quoted(files.file("scan.tif")));
        // The shipped PNM reader takes *.ppm as well, so a source picture left here would be
        // listed as a third file and the comparison below would fail.
        std::filesystem::remove(files.file("source.ppm"));
        // A settings file from before the shipped plug-ins: no plug-in folder.
        WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.path() + "\n");
        // Set between the fixture's constructor and open(), because open() builds the main window
        // from this program record.
        fixture.program.plugins.program_folder = KELVANE_SHIPPED_PLUGIN_DIR;
        fixture.open();
        std::vector<std::string> listed = fixture.listed();
        // Sorted, so that the check does not depend on the order in which the window lists the
        // files.
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, (std::vector<std::string>{"photo.webp", "scan.tif"}));

        for (const std::string name : {"photo.webp", "scan.tif"}) {
            auto* list = fixture.control<QTableView>(ids::file_list);
            const std::vector<std::string> names = fixture.listed();
            // The list itself keeps its own order, so the row is looked up by name. The comparison
            // above has already made sure that both names are there.
            const int row = static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
            const QModelIndex cell = list->model()->index(row, 1);
            // visualRect() gives viewport coordinates, so the click goes to the viewport and not
            // to the table view.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
            // Checked straight after the click with no waiting, so the preview has to be loaded by
            // the time the click has been handled.
            QVERIFY(fixture.control<PreviewWidget>(ids::preview)->shows_image());
            QCOMPARE(fixture.control<QLineEdit>(ids::image_size)->text(), QString("30 x 20"));
        }

        show_tab(fixture, plugin_tab);
        auto* page_list = fixture.control<QTableWidget>(ids::plugin_list);
        // By their own names; the file names are the rows' tips.
        const std::vector<std::string> shipped = {
            "Kelvane GIF reader 1.0 (giflib)|*.gif|GIF",
            "Kelvane HEIF/AVIF reader 1.0 (libheif " LIBHEIF_VERSION ")|*.heic;*.heif;*.hif;*.avif|HEIF/HEIC/AVIF",
            "Kelvane JPEG 2000 reader 1.0 (OpenJPEG)|*.jp2;*.jpx;*.jpf;*.j2k;*.j2c;*.jpc|JPEG 2000",
            "Kelvane JPEG XL reader 1.0 (libjxl)|*.jxl|JPEG XL",
            "Kelvane PNM reader 1.0|*.pbm;*.pgm;*.ppm;*.pnm;*.pam|PBM/PGM/PPM/PAM",
            "Kelvane PSD reader 1.0|*.psd;*.psb|PSD/PSB",
            "Kelvane camera raw reader 1.0 (LibRaw)|*.dng;*.cr2;*.cr3;*.crw;*.nef;*.nrw;*.arw;*.srf;*.sr2;*.raf;"
            "*.orf;*.rw2;*.rwl;*.pef;*.srw;*.x3f;*.erf;"
            "*.kdc;*.dcr;*.mrw;*.3fr;*.fff;*.iiq;*.mef;*.mos|Camera RAW",
            "Kelvane TGA reader 1.0|*.tga;*.icb;*.vda;*.vst|TGA",
            "Kelvane TIFF reader 1.0 (libtiff)|*.tif;*.tiff|TIFF",
            "Kelvane WebP reader 1.0 (libwebp)|*.webp|WebP"};
        // In step with the rows of shipped: row 0 is gif.spi, row 6 is raw.spi. The rows follow
        // the file names, which is why the camera raw reader stands between PSD and TGA.
        const char* const plugin_files[] = {"gif.spi", "heif.spi", "jp2.spi", "jxl.spi",  "pnm.spi",
                                            "psd.spi", "raw.spi",  "tga.spi", "tiff.spi", "webp.spi"};
        for (int row = 0; row < static_cast<int>(std::size(plugin_files)); ++row)
            QCOMPARE(page_list->item(row, 0)->toolTip(), QString(plugin_files[row]));
        QCOMPARE(rows_of(page_list), shipped);
        // Clearing acts on the user's plug-in folder. The shipped rows come from program_folder
        // and have to stay as they are.
        fixture.click(ids::plugin_folder_clear);
        QCOMPARE(rows_of(page_list), shipped);
    }

    // With "全ページ・全フレームを出力する" the name check lists each frame's
    // name, as the run writes them; without it, the file's own.
    void the_name_check_lists_each_frame()
    {
        TempDir files;
        std::filesystem::create_directories(files.file("in"));
        std::filesystem::create_directories(files.file("out"));
        // Three frames of one colour each, so that the run with Frames=1 has three names to list.
        run_tool("convert-im6.q16 -size 8x6 xc:red xc:lime xc:blue " + quoted(files.file("in/anim.gif")));
        for (const auto& [frames, rows] :
             {std::pair{"1",
                        std::vector<std::string>{"anim.gif|anim-1.png", "anim.gif|anim-2.png", "anim.gif|anim-3.png"}},
              std::pair{"0", std::vector<std::string>{"anim.gif|anim.png"}}}) {
            // The settings are read in the fixture's constructor, so each value of Frames needs a
            // fixture of its own.
            WindowFixture fixture("[Awin]\nIPSet=2\nISPath=" + files.file("in") + "\nOPSet=2\nOSPath=" +
                                  files.file("out") + "\n[SImg]\nOFmt=1\nFrames=" + frames + "\n");
            fixture.program.plugins.program_folder = KELVANE_SHIPPED_PLUGIN_DIR;
            fixture.open();
            show_tab(fixture, name_tab);
            fixture.click(ids::name_check);
            // A message box raised by the check would be recorded here; the names have to be
            // listed without one.
            QVERIFY(fixture.messages.empty());
            QCOMPARE(rows_of(fixture.control<QTableWidget>(ids::name_check_list)), rows);
        }
    }
};

}  // namespace kelvane

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below,
// after the class.
KELVANE_UI_TEST_MAIN(kelvane::ShippedPluginTests)
#include "shipped_plugin_tests.moc"
