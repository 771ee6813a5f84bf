// An example of a third program on Kelvane's core: converts every picture
// of a folder into another as PNG, printing each file as it ends.
//
//   kelvane-convert-folder INPUT_FOLDER OUTPUT_FOLDER
//
// Exit status 0 when every file was converted, 1 when some were not, 2 when
// nothing could be done.
#include "api/kelvane.h"

#include <cstdio>

namespace {

class t_printed_events : public kelvane::t_run_events {
public:
    void file_done(const kelvane::t_file_record& record) override
    {
        if (record.failure.failed())
            std::printf("%s: %s\n", record.input.c_str(), kelvane::failure_text(record.failure).c_str());
        else
            std::printf("%s -> %s\n", record.input.c_str(), record.output.c_str());
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT_FOLDER OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    kelvane::t_request request;
    request.settings = kelvane::default_settings();
    request.settings.output_format = kelvane::t_output_format::png;
    request.input_folder = argv[1];
    request.output_folder = argv[2];
    t_printed_events events;
    const kelvane::t_answer answer = kelvane::convert_files(request, events);
    switch (answer.refusal) {
    case kelvane::t_refusal::none: break;
    case kelvane::t_refusal::input_folder_unset:
    case kelvane::t_refusal::input_folder_missing: std::fprintf(stderr, "%s: not a folder\n", argv[1]); return 2;
    case kelvane::t_refusal::output_folder_unset:
    case kelvane::t_refusal::output_folder_missing: std::fprintf(stderr, "%s: not a folder\n", argv[2]); return 2;
    case kelvane::t_refusal::no_files: std::fprintf(stderr, "%s: no files to convert\n", argv[1]); return 2;
    case kelvane::t_refusal::name_pattern:
    case kelvane::t_refusal::no_memory: std::fprintf(stderr, "nothing converted\n"); return 2;
    }
    std::printf("%d of %d converted\n", answer.result.output_files, answer.result.input_files);
    return answer.result.output_files == answer.result.input_files ? 0 : 1;
}
