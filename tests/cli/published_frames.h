// Frames published with their CRCs, each beside its source, for the tests of files and of
// emitted code. Hex frames are as typed on the command line.
#pragma once

#include <string>
#include <vector>

// Modbus RTU read holding registers: the request and response of simplymodbus.ca's FC03 page
// (unit 0x11), and unit 1 reading register 0 with its answer (simplymodbus.ca, FC03 and the
// README's worked example). CRC-16/MODBUS, low byte first.
inline const std::vector<std::string> modbusFrames{"11 03 00 6B 00 03 76 87", "11 03 06 AE 41 56 52 43 40 49 AD",
                                                   "01 03 00 00 00 01 84 0A", "01 03 02 00 56 38 7A"};

// DLMS/COSEM HDLC frames with their 7E flags: SNRM and UA (Gyozo Kmethy, "Examples for DLMS/COSEM
// information exchange", section 1), a response frame (stackoverflow.com question 51147071, "HDLC
// frame HCS and FCS"). CRC-16/IBM-SDLC before the closing flag, and a header CRC at byte 9.
inline const std::vector<std::string> hdlcFrames{
    "7E A0 0A 00 02 00 23 21 93 18 71 7E",
    "7E A0 23 21 00 02 00 23 73 F6 C5 81 80 14 05 02 00 80 06 02 00 80 07 04 00 00 00 01 08 04 00 00 00 01 CE 6A 7E",
    "7E A0 16 03 00 02 00 23 52 A2 5E E6 E7 00 C4 01 C1 00 12 00 02 11 92 7E"};

// AVL data packets of a GPS tracker, Codec 8 examples 1 to 3 of the Teltonika wiki ("Codec"
// page): four zero bytes, a 4-byte length, the data, then CRC-16/ARC of the data in a 4-byte
// big-endian field.
inline const std::vector<std::string> teltonikaFrames{
    "000000000000003608010000016B40D8EA30010000000000000000000000000000000105021503010101425E0F01F10000601A014E00"
    "00000000000000010000C7CF",
    "000000000000002808010000016B40D9AD80010000000000000000000000000000000103021503010101425E100000010000F22A",
    "000000000000004308020000016B40D57B480100000000000000000000000000000001010101000000000000016B40D5C1980100000000"
    "00000000000000000000000101010101000000020000252C"};

// DNP3 link frames of a master and an outstation, from the DNP3 protocol tests of the Yukon
// server (yukon-server/Protocol/test_prot_dnp.cpp: the loopback and read-internal-indications
// exchanges): a 10-byte header with its CRC-16/DNP at byte 8, low byte first, then data blocks
// with CRCs of their own.
inline const std::vector<std::string> dnp3Frames{"05 64 05 D9 04 00 03 00 24 8A",
                                                 "05 64 0B C4 04 00 03 00 E4 2B C0 C3 14 3C 02 06 BA 3C",
                                                 "05 64 08 C4 04 00 03 00 B4 B8 C0 C1 17 8C 0C",
                                                 "05 64 0A 44 03 00 04 00 7C AE"};

// Dutch smart meter P1 telegrams (DSMR), an ASCII protocol: CRC-16/ARC of everything from "/" to
// "!" as four hex digits after the "!", then CR LF. TELEGRAM_V4_2, TELEGRAM_V5 and
// TELEGRAM_SAGEMCOM_T210_D_R of the dsmr_parser project (test/example_telegrams.py).
inline const std::vector<std::string> dsmrTelegrams{
    "/KFM5KAIFA-METER\r\n\r\n1-3:0.2.8(42)\r\n0-0:1.0.0(161113205757W)\r\n"
    "0-0:96.1.1(3960221976967177082151037881335713)\r\n1-0:1.8.1(001581.123*kWh)\r\n1-0:1.8.2(001435.706*kWh)\r\n"
    "1-0:2.8.1(000000.000*kWh)\r\n1-0:2.8.2(000000.000*kWh)\r\n0-0:96.14.0(0002)\r\n1-0:1.7.0(02.027*kW)\r\n"
    "1-0:2.7.0(00.000*kW)\r\n0-0:96.7.21(00015)\r\n0-0:96.7.9(00007)\r\n"
    "1-0:99.97.0(3)(0-0:96.7.19)(000104180320W)(0000237126*s)(000101000001W)(2147583646*s)(000102000003W)"
    "(2317482647*s)\r\n1-0:32.32.0(00000)\r\n1-0:52.32.0(00000)\r\n1-0:72.32.0(00000)\r\n1-0:32.36.0(00000)\r\n"
    "1-0:52.36.0(00000)\r\n1-0:72.36.0(00000)\r\n0-0:96.13.1()\r\n0-0:96.13.0()\r\n1-0:31.7.0(000*A)\r\n"
    "1-0:51.7.0(006*A)\r\n1-0:71.7.0(002*A)\r\n1-0:21.7.0(00.170*kW)\r\n1-0:22.7.0(00.000*kW)\r\n"
    "1-0:41.7.0(01.247*kW)\r\n1-0:42.7.0(00.000*kW)\r\n1-0:61.7.0(00.209*kW)\r\n1-0:62.7.0(00.000*kW)\r\n"
    "0-1:24.1.0(003)\r\n0-1:96.1.0(4819243993373755377509728609491464)\r\n0-1:24.2.1(161129200000W)(00981.443*m3)\r\n"
    "!6796\r\n",
    "/ISk5\\2MT382-1000\r\n\r\n1-3:0.2.8(50)\r\n0-0:1.0.0(170102192002W)\r\n"
    "0-0:96.1.1(4B384547303034303436333935353037)\r\n1-0:1.8.1(000004.426*kWh)\r\n1-0:1.8.2(000002.399*kWh)\r\n"
    "1-0:2.8.1(000002.444*kWh)\r\n1-0:2.8.2(000000.000*kWh)\r\n0-0:96.14.0(0002)\r\n1-0:1.7.0(00.244*kW)\r\n"
    "1-0:2.7.0(00.000*kW)\r\n0-0:96.7.21(00013)\r\n0-0:96.7.9(00000)\r\n1-0:99.97.0(0)(0-0:96.7.19)\r\n"
    "1-0:32.32.0(00000)\r\n1-0:52.32.0(00000)\r\n1-0:72.32.0(00000)\r\n1-0:32.36.0(00000)\r\n1-0:52.36.0(00000)\r\n"
    "1-0:72.36.0(00000)\r\n0-0:96.13.0()\r\n1-0:32.7.0(0230.0*V)\r\n1-0:52.7.0(0230.0*V)\r\n1-0:72.7.0(0229.0*V)\r\n"
    "1-0:31.7.0(0.48*A)\r\n1-0:51.7.0(0.44*A)\r\n1-0:71.7.0(0.86*A)\r\n1-0:21.7.0(00.070*kW)\r\n"
    "1-0:41.7.0(00.032*kW)\r\n1-0:61.7.0(00.142*kW)\r\n1-0:22.7.0(00.000*kW)\r\n1-0:42.7.0(00.000*kW)\r\n"
    "1-0:62.7.0(00.000*kW)\r\n0-1:24.1.0(003)\r\n0-1:96.1.0(3232323241424344313233343536373839)\r\n"
    "0-1:24.2.1(170102161005W)(00000.107*m3)\r\n0-2:24.1.0(003)\r\n0-2:96.1.0()\r\n!6EEE\r\n",
    "/EST5\\253710000_A\r\n\r\n1-3:0.2.8(50)\r\n0-0:1.0.0(221006155014S)\r\n1-0:1.8.0(006545766*Wh)\r\n"
    "1-0:1.8.1(005017120*Wh)\r\n1-0:1.8.2(001528646*Wh)\r\n1-0:1.7.0(000000286*W)\r\n1-0:2.8.0(000000058*Wh)\r\n"
    "1-0:2.8.1(000000000*Wh)\r\n1-0:2.8.2(000000058*Wh)\r\n1-0:2.7.0(000000000*W)\r\n1-0:3.8.0(000000747*varh)\r\n"
    "1-0:3.8.1(000000000*varh)\r\n1-0:3.8.2(000000747*varh)\r\n1-0:3.7.0(000000000*var)\r\n"
    "1-0:4.8.0(003897726*varh)\r\n1-0:4.8.1(002692848*varh)\r\n1-0:4.8.2(001204878*varh)\r\n"
    "1-0:4.7.0(000000166*var)\r\n!7EF9\r\n"};
