// crc16poly-cli: every CRC-16 model that gives a set of frames their CRCs.
#include "capture_tasks.h"
#include "command_line.h"
#include "input_lines.h"
#include "output.h"

#include <iostream>
#include <new>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace {

// The help, around the options that OptionHelp() lists.
constexpr const char* helpUsage = R"help(Usage: crc16poly-cli [options] FRAME [FRAME...]
  or:  crc16poly-cli [options] FILE [FILE...]

Finds every CRC-16 model (width 16, poly, init, refin, refout, xorout, in the
notation of the catalogue of parametrised CRC algorithms) that gives each FRAME
its CRC, trying both orders of the two CRC bytes.

A FRAME is the hex bytes of a whole frame as sent, its CRC being its last two
bytes: "01 03 00 00 00 01 84 0A". Bytes may be separated by blanks, ':', '-'
or ','; a 0x may come before the frame or a byte. Under --scan a FRAME may be
bits, as a radio receiver gives them: {N}HEX, N bits from the first hex digit's
highest ("{93}a5c3..."), or 24 or more characters of 0 and 1. "-" reads frames
from standard input, one a line of at most 64 MiB; all of it is read before
anything is answered, and a failed read is an error, never the end of the frames.

A FILE holds frames as captured: a pcap or pcapng file (a frame a packet, its
link-layer bytes included); a dump of xxd, xxd -p, hexdump -C, od -t x1 or
Wireshark's "Copy as Hex Dump" (a frame a dump, or a packet where the offsets
start again at 0); hex frames one a line; anything else is one binary frame.
An argument of hex digits and separators alone is a FRAME; any other is a FILE
where it holds a '/' or a file of that name exists: 0103 is a frame, ./0103 a
file. With --format, --split, --filter or --packets, "-" is read as a FILE.

Options:
)help";

constexpr const char* helpNotes = R"help(
Without --init and --xorout the frames decide them: three frames, or two of one
length, are needed (fewer give the catalogue sets that fit them); frames all of
one length fix only their combined effect.

Under --scan other 16-bit checks are looked for as well (--kind): sums of bytes
or words, the internet checksum, Fletcher-16, the XOR of words and the LFSR
digest of radio sensors; each such model's line begins "kind=". When nothing
fits, the frames' own traits are said: the bytes alike and those that vary, and
whether two of them behave as a linear check (as a CRC) or an additive one (as
a sum); --explain says them without a search.

Models the window of crc16poly can find get a line saying what to type there:
"window: polynomial A001, start word FFFF, CRC as on the line".

Each model carries its chance: how many models would be expected to fit frames
of random bytes of the same lengths across all that was tried up to its own
complexity. Under --scan only models of chance below 0.01 are listed; otherwise
a model of chance 0.01 or more is marked "(possibly chance)".

Examples:
  crc16poly-cli --init=FFFF --xorout=0 "01 03 00 00 00 01 84 0A"
  crc16poly-cli "11 03 00 6B 00 03 76 87" 0x010300000001840A 01:03:02:00:56:38:7A
  crc16poly-cli --json - < frames.txt
  crc16poly-cli --scan - < captured-frames.txt
  crc16poly-cli --scan messages/*.bin
  crc16poly-cli --split=7E serial-stream.bin
  crc16poly-cli --scan --filter="link[0] == 0x11" --packets=1-50 bus.pcapng
  crc16poly-cli --scan --emit=c bus.pcapng > check.c
  crc16poly-cli --calc --model=MODBUS "01 03 00 00 00 01"
  crc16poly-cli --calc --kind=fletcher16 --modulus=256 "06 08 00 00"
  crc16poly-cli --explain --json - < captured-frames.txt

Exit status: 0 when a model better than chance was found (--verify: every
frame fits), 1 when none was, 2 for bad options, frames or files, a failed
read of standard input or a file, a failed write of standard output, or too
little memory.
)help";

// The catalogue's names, for --model, wrapped as the help's other paragraphs are.
std::string CatalogueNames()
{
    constexpr std::size_t width = 80;
    std::string text = "\nCatalogue sets for --model (also without CRC-16/, and aliases such as X-25):\n";
    std::string line = " ";
    for (const CatalogueModel& model : CrcCatalogue()) {
        if (line.size() + 1 + std::string_view(model.Name).size() > width) {
            text += line + "\n";
            line = " ";
        }
        line += " " + std::string(model.Name);
    }
    return text + line + "\n";
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    try {
        InputLines input(STDIN_FILENO);
        CommandLine command = ReadCommandLine(arguments, input);
        if (command.Help) {
            WriteOutput(helpUsage + OptionHelp() + CatalogueNames() + helpNotes);
            CloseOutput();
            return 0;
        }
        if (command.Version) {
            WriteOutput(std::string("crc16poly-cli ") + CRC16POLY_VERSION + "\n");
            CloseOutput();
            return 0;
        }
        // The whole answer is written at once, through checked writes: a full disk or a closed pipe
        // is exit 2, never a success with the answer lost.
        std::ostringstream out;
        const int status = RunTask(std::move(command), out, std::cerr);
        WriteOutput(out.str());
        CloseOutput();
        return status;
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
    } catch (const std::system_error& error) {
        // A thread the system would not make: "Resource temporarily unavailable".
        std::cerr << "crc16poly-cli: " << error.code().message() << "\n";
        return 2;
    }
}
