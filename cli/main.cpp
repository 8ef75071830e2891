// crc16poly-cli: every CRC-16 model that gives a set of frames their CRCs.
#include "command_line.h"
#include "input_lines.h"
#include "model_output.h"
#include "output.h"
#include "progress_bar.h"

#include <iostream>
#include <new>
#include <unistd.h>

namespace {

constexpr const char* helpText = R"(Usage: crc16poly-cli [options] FRAME [FRAME...]

Finds every CRC-16 model (width 16, poly, init, refin, refout, xorout, in the
notation of the catalogue of parametrised CRC algorithms) that gives each FRAME
its CRC, trying both orders of the two CRC bytes.

A FRAME is the hex bytes of a whole frame as sent, its CRC being its last two
bytes: "01 03 00 00 00 01 84 0A". Bytes may be separated by blanks, ':', '-'
or ','; a 0x may come before the frame or a byte. "-" reads frames from
standard input, one a line of at most 64 MiB; all of it is read before anything
is answered, and a failed read is an error, never the end of the frames.

Options:
  --init=HEX        the register's initial value; solved from the frames if not given
  --xorout=HEX      the final XOR; solved from the frames if not given
  --reflected=yes|no|both|any
                    refin = refout = true (yes), false (no), either (both, the
                    default), or all four combinations (any)
  --poly=HEX        try this polynomial only (normal notation: 8005, 1021)
  --all             also polynomials without the x^0 term (even poly)
  --json            print a JSON array of objects instead of lines
  -h, --help        print this help
  --version         print the version

Without --init and --xorout the frames decide them: three frames, or two of one
length, are needed; frames all of one length fix only their combined effect.

Models the window of crc16poly can find get a second line saying what to type
there: "window: polynomial A001, start word FFFF, CRC as on the line".

Examples:
  crc16poly-cli --init=FFFF --xorout=0 "01 03 00 00 00 01 84 0A"
  crc16poly-cli "11 03 00 6B 00 03 76 87" 0x010300000001840A 01:03:02:00:56:38:7A
  crc16poly-cli --json - < frames.txt

Exit status: 0 when a model was found, 1 when none was, 2 for bad options or
frames, a failed read of standard input, or a failed write of standard output.
)";

// Why the frames cannot tell the polynomials apart, as the user's next step.
std::string ShortageText(FrameShortage shortage)
{
    if (shortage == FrameShortage::OneFrame)
        return "one frame fits every polynomial while init or xorout is unknown: give --init and --xorout, "
               "or more frames";
    return "two frames of different lengths fit every polynomial while init and xorout are unknown: add a frame, "
           "or give --init or --xorout";
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    try {
        InputLines input(STDIN_FILENO);
        const CommandLine command = ReadCommandLine(arguments, input);
        if (command.Help) {
            WriteOutput(helpText);
            CloseOutput();
            return 0;
        }
        if (command.Version) {
            WriteOutput(std::string("crc16poly-cli ") + CRC16POLY_VERSION + "\n");
            CloseOutput();
            return 0;
        }
        const ModelQuery& query = command.Query;
        if (const FrameShortage shortage = FindFrameShortage(query); shortage != FrameShortage::None)
            throw UsageError(ShortageText(shortage));

        SweepProgress progress;
        ModelSearchResult result;
        {
            const ProgressBar bar(progress);
            result = FindModels(query, &progress);
        }
        WriteOutput(command.Json ? ModelJson(result) : ModelLines(result));
        CloseOutput();
        if (result.Unlisted > 0)
            std::cerr << "crc16poly-cli: " << result.Unlisted << " more models fit and are not listed\n";
        if (result.Models.empty()) {
            std::cerr << "crc16poly-cli: no CRC-16 model gives every frame its CRC";
            if (query.Reflected != Reflection::Any || !query.AllPolynomials)
                std::cerr << " (--reflected=any and --all try more)";
            std::cerr << "\n";
            return 1;
        }
        return 0;
    } catch (const UsageError& error) {
        std::cerr << "crc16poly-cli: " << error.what() << "\n";
        return 2;
    } catch (const InputError& error) {
        std::cerr << "crc16poly-cli: " << error.what() << "\n";
        return 2;
    } catch (const OutputError& error) {
        std::cerr << "crc16poly-cli: " << error.what() << "\n";
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "crc16poly-cli: out of memory\n";
        return 2;
    }
}
