// pcap and pcapng files, read through libpcap (the library tcpdump and Wireshark's capture use):
// each packet one frame, as captured, its link-layer bytes included, so that an 802.15.4 FCS or
// an HDLC CRC that the capture kept is in the frame.
#pragma once

#include "frame_files.h"

#include <string>
#include <string_view>
#include <vector>

// Whether a file that begins with `head` is one: the magic number of pcap (either byte order,
// microsecond or nanosecond time stamps, and the modified format of some Linux captures) or of
// pcapng's section header. `head` shorter than four bytes is none.
bool HasCaptureMagic(std::string_view head);

// Every packet of the capture that `descriptor` reads, `head` being its bytes read already, in
// order; those that reading.Filter accepts (compiled for the capture's link type) within
// reading.Packets where they are given. Each frame's origin is `name`, packet N (numbered from
// 1 among all packets of the file, as Wireshark numbers them). Throws InputError, naming `name`,
// for what libpcap cannot read (an unknown format, a truncated or corrupted file), a filter it
// cannot compile, a packet that the capture's snapshot length cut short, a range that reaches
// past the last packet, or no packet left.
std::vector<FileFrame> ReadCapture(int descriptor, std::string head, const std::string& name, const FileReading& reading);
