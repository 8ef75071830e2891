#include "capture_packets.h"

#include "command_line.h"
#include "input_lines.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// The first four bytes of each format libpcap reads offline, as they lie in the file.
constexpr std::array<std::string_view, 7> captureMagics{
    std::string_view("\xD4\xC3\xB2\xA1", 4), std::string_view("\xA1\xB2\xC3\xD4", 4),  // pcap, microseconds
    std::string_view("\x4D\x3C\xB2\xA1", 4), std::string_view("\xA1\xB2\x3C\x4D", 4),  // pcap, nanoseconds
    std::string_view("\x34\xCD\xB2\xA1", 4), std::string_view("\xA1\xB2\xCD\x34", 4),  // modified pcap
    std::string_view("\x0A\x0D\x0D\x0A", 4),                                           // pcapng
};

// libpcap reads a stdio stream: this one gives the bytes read before sniffing the format, then the
// rest of the descriptor, which works for pipes and standard input as well as for files.
struct StreamSource {
    std::string Head;
    std::size_t At = 0;
    int Descriptor = -1;
};

ssize_t ReadSource(void* cookie, char* buffer, std::size_t size)
{
    auto& source = *static_cast<StreamSource*>(cookie);
    if (source.At < source.Head.size()) {
        const std::size_t given = std::min(size, source.Head.size() - source.At);
        std::memcpy(buffer, source.Head.data() + source.At, given);
        source.At += given;
        return static_cast<ssize_t>(given);
    }
    for (;;) {
        const ssize_t got = ::read(source.Descriptor, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

struct PcapClose {
    void operator()(pcap_t* capture) const { pcap_close(capture); }
};

struct FilterProgram {
    bpf_program Program{};
    bool Compiled = false;
    ~FilterProgram()
    {
        if (Compiled)
            pcap_freecode(&Program);
    }
};

bool InRanges(const std::vector<PacketRange>& ranges, std::uint64_t number)
{
    return ranges.empty() || std::any_of(ranges.begin(), ranges.end(), [&](const PacketRange& range) {
               return number >= range.First && number <= range.Last;
           });
}

// A range that asks for a packet the file does not hold: packets count from 1 to `count`.
void CheckRanges(const std::vector<PacketRange>& ranges, std::uint64_t count, const std::string& name)
{
    for (const PacketRange& range : ranges) {
        const bool open = range.Last == PacketRange{}.Last;
        const std::uint64_t furthest = open ? range.First : range.Last;
        if (furthest > count)
            throw InputError(name + " holds " + std::to_string(count) + (count == 1 ? " packet" : " packets") +
                             "; --packets asks for packet " + std::to_string(furthest));
    }
}

}  // namespace

bool HasCaptureMagic(std::string_view head)
{
    return head.size() >= 4 && std::find(captureMagics.begin(), captureMagics.end(), head.substr(0, 4)) != captureMagics.end();
}

std::vector<FileFrame> ReadCapture(int descriptor, std::string head, const std::string& name, const FileReading& reading)
{
    StreamSource source{std::move(head), 0, descriptor};
    // The descriptor belongs to the caller: closing the stream leaves it open.
    const cookie_io_functions_t functions{ReadSource, nullptr, nullptr, [](void*) { return 0; }};
    FILE* stream = fopencookie(&source, "rb", functions);
    if (!stream)
        throw InputError("cannot read " + name + ": " + std::strerror(errno));
    char error[PCAP_ERRBUF_SIZE] = "";
    // The capture closes the stream once it has opened; a failed open leaves it to us.
    const std::unique_ptr<pcap_t, PcapClose> capture(pcap_fopen_offline(stream, error));
    if (!capture) {
        std::fclose(stream);
        throw InputError(name + ": " + error);
    }

    FilterProgram filter;
    if (reading.Filter) {
        if (pcap_compile(capture.get(), &filter.Program, reading.Filter->c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0)
            throw InputError(name + ": --filter=" + Quoted(*reading.Filter) + ": " + pcap_geterr(capture.get()) +
                             " (link type " + std::to_string(pcap_datalink(capture.get())) + ")");
        filter.Compiled = true;
    }

    std::vector<FileFrame> frames;
    std::uint64_t number = 0;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    int status = 0;
    while ((status = pcap_next_ex(capture.get(), &header, &data)) == 1) {
        ++number;
        if (!InRanges(reading.Packets, number) ||
            (filter.Compiled && pcap_offline_filter(&filter.Program, header, data) == 0))
            continue;
        const std::string origin = name + ", packet " + std::to_string(number);
        // A packet without its end has lost its CRC, and a model found without it would be wrong.
        if (header->caplen < header->len)
            throw InputError(origin + ": " + std::to_string(header->caplen) + " of its " + std::to_string(header->len) +
                             " bytes captured; the capture's snapshot length cut it short");
        frames.push_back({std::vector<std::uint8_t>(data, data + header->caplen), origin});
    }
    if (status != PCAP_ERROR_BREAK)
        throw InputError(name + ": " + pcap_geterr(capture.get()));
    CheckRanges(reading.Packets, number, name);
    if (frames.empty())
        throw InputError(name + (number == 0                                    ? " holds no packet"
                                 : reading.Filter && !reading.Packets.empty() ? ": no packet of --packets passes --filter"
                                 : reading.Filter                             ? ": no packet passes --filter"
                                                                              : ": --packets leaves no packet"));
    return frames;
}
