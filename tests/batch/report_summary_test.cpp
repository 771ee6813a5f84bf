/*
 * Tests for adding up reports made of one JSON object a line, as --report writes them. add_report
 * checks the text and adds to totals that the caller keeps across calls; add_report_file does the
 * same for a path and names that path in its errors. Skipped and failed records also become lines
 * of text for people to read. A line that is no record refuses the report and leaves the totals as
 * they were.
 */
#include "batch/report_summary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

TEST(ReportSummary, AddsUpRecords)
{
    const std::string report =
        R"({"input":"a.jpg","output":"a.png","status":"converted","code":"none","reason":null,"milliseconds":3})"
        "\n"
        R"({"input":"b.jpg","output":null,"status":"skipped","code":"output_exists","reason":"skipped, b.png exists","milliseconds":0})"
        "\n\n"
        R"(  { "milliseconds" : 1.5e3 , "reason" : "damaged \"data\"\u3042\ud83d\ude00\/\\" , "status" : "failed", "output" : null, "input" : "c\tq.jpg" } )"
        "\n"
        R"({"input":"d.jpg","output":"d+.png","status":"converted","reason":null,"milliseconds":-0})";
    t_report_totals totals;
    std::string error;
    ASSERT_TRUE(add_report(report, totals, error)) << error;
    // An empty report is valid and adds nothing, so the counts below are still those of the first
    // call.
    ASSERT_TRUE(add_report("", totals, error)) << error;
    // All four records count as inputs; the two outputs are a.png and d+.png, from the converted
    // records.
    EXPECT_EQ(totals.input_files, 4);
    EXPECT_EQ(totals.output_files, 2);
    // The lines for people escape the tab and the backslash as --list does.
    EXPECT_EQ(totals.failure_lines,
              "b.jpg: skipped, b.png exists\nc\\tq.jpg: damaged \"data\"\xE3\x81\x82\xF0\x9F\x98\x80/\\\\\n");
}

TEST(ReportSummary, RefusesWhatIsNoRecord)
{
    // The closing brace is left off so that each case can add a field or end the object in its own
    // way; alone, it is an unfinished object.
    const std::string record_start = R"({"input":"a","output":null,"status":"failed","reason":"x")";
    struct Case {
        std::string line;
        const char* wrong;
    };
    // The syntax cases include 01 and 1., which JSON doesn't allow as numbers, halves of a
    // surrogate pair standing alone, and a raw control byte inside a string. That byte sits in an
    // ordinary literal, since a raw one would keep \x01 as four characters. Nested objects and
    // arrays are valid JSON but refused all the same.
    const Case cases[] = {
        {"not json", "not one JSON object"},
        {"[1]", "not one JSON object"},
        {record_start, "not one JSON object"},
        {record_start + "}}", "not one JSON object"},
        {record_start + "} {}", "not one JSON object"},
        {record_start + ",}", "not one JSON object"},
        {record_start + R"(,"n":01})", "not one JSON object"},
        {record_start + R"(,"n":1.})", "not one JSON object"},
        {record_start + R"(,"n":nul})", "not one JSON object"},
        {record_start + R"(,"n":"\x"})", "not one JSON object"},
        {record_start + R"(,"n":"\ud83d"})", "not one JSON object"},
        {record_start + R"(,"n":"\ude00"})", "not one JSON object"},
        {record_start + R"(,"n":"a)"
                        "\x01"
                        R"("})",
         "not one JSON object"},
        {record_start + R"(,"n":{"a":1}})", "not one JSON object"},
        {record_start + R"(,"n":[]})", "not one JSON object"},
        {R"({"output":null,"status":"failed","reason":"x"})", "no input name"},
        {R"({"input":3,"output":null,"status":"failed","reason":"x"})", "no input name"},
        {R"({"input":"a","status":"failed","reason":"x"})", "no output name or null"},
        {R"({"input":"a","output":7,"status":"failed","reason":"x"})", "no output name or null"},
        {R"({"input":"a","output":null,"status":"lost","reason":"x"})", "no status converted, skipped or failed"},
        {R"({"input":"a","output":null,"status":"failed"})", "no reason or null"},
        {R"({"input":"a","output":null,"status":"failed","reason":false})", "no reason or null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        t_report_totals totals;
        std::string error;
        std::string report = R"({"input":"ok","output":"ok.bmp","status":"converted","reason":null})"
                             "\n" +
                             c.line + "\n";
        EXPECT_FALSE(add_report(report, totals, error));
        EXPECT_EQ(error, std::string("line 2 is not a record of --report: ") + c.wrong);
        EXPECT_EQ(totals.input_files, 0);
    }
}

TEST(ReportSummary, ReadsFilesAndNamesThem)
{
    TempDir dir;
    t_report_totals totals;
    std::string error;
    EXPECT_FALSE(add_report_file(dir.file("missing.jsonl"), totals, error));
    EXPECT_EQ(error, "cannot read " + dir.file("missing.jsonl"));
    // An empty object is valid JSON, so it passes the syntax check and fails at the missing input
    // name.
    std::string bad = dir.write("bad.jsonl", "{}\n");
    EXPECT_FALSE(add_report_file(bad, totals, error));
    EXPECT_EQ(error, bad + ": line 1 is not a record of --report: no input name");
}

}  // namespace

}  // namespace kelvane
