/*
 * Tests for reading a file in pieces and copying its text into another encoding. FileReader keeps
 * a file that fits in one piece and rereads larger files after a rewind. It also reports the file
 * it opened and refuses fifos and sockets. CrLfCopier must write every line end as CR LF however
 * its input is cut. streamTextFileIn must give byte for byte what readTextFile followed by
 * encodeText gives. writesAlike decides where bytes may pass unchanged.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoding/file_reader.h"
#include "encoding/line_ends.h"
#include "encoding/text_codec.h"
#include "encoding/text_errors.h"
#include "encoding/text_file.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

// Rewrites a file in place: same inode, other bytes.
void overwrite(const std::string& path, const std::string& bytes) {
    // There is no explicit flush: the stream's destructor writes the bytes when the function
    // returns, before the test reads again.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Calls next() before checking atEnd(), so at least one piece is always asked for, even when the
// file is empty. The pieces are joined in order.
std::string readAll(FileReader& reader) {
    std::string all;
    do {
        all += reader.next();
    } while (!reader.atEnd());
    return all;
}

// The file is shorter than one piece, so the reader keeps its bytes. After the file is rewritten
// on disk, each rewind replays "first" rather than the new "other". The second rewind shows the
// replay can repeat.
TEST(FileReader, AFileInOnePieceIsNotReadAgainAfterARewind) {
    TempDir dir;
    const std::string path = dir.write("a.txt", "first");
    FileReader reader(path);
    EXPECT_EQ(readAll(reader), "first");
    EXPECT_TRUE(reader.holdsWholeFile());
    overwrite(path, "other");
    reader.rewind();
    // The very bytes read before, from the buffer.
    EXPECT_EQ(readAll(reader), "first");
    reader.rewind();
    EXPECT_EQ(readAll(reader), "first");
}

// kPieceSize + 10 bytes need two pieces, so the reader does not hold the file whole. A rewind
// therefore reads the disk again and sees the rewritten 'b' bytes.
TEST(FileReader, ABigFileIsReadAgainAfterARewind) {
    TempDir dir;
    const std::string big(FileReader::kPieceSize + 10, 'a');
    const std::string path = dir.write("a.txt", big);
    FileReader reader(path);
    EXPECT_EQ(readAll(reader), big);
    EXPECT_FALSE(reader.holdsWholeFile());
    overwrite(path, std::string(FileReader::kPieceSize + 10, 'b'));
    reader.rewind();
    EXPECT_EQ(readAll(reader), std::string(FileReader::kPieceSize + 10, 'b'));
}

TEST(FileReader, TellsTheFileItOpenedAndWhetherItsNameIsALink) {
    TempDir dir;
    const std::string path = dir.write("a.txt", "abc");
    std::filesystem::create_symlink(path, dir.file("link.txt"));
    // stat on the target gives the inode and size the reader must report whether it was opened
    // directly or through the symlink; 3 is the length of "abc".
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link);
        FileReader reader(link ? dir.file("link.txt") : path);
        EXPECT_TRUE(reader.opened().exists);
        // Only the link's name sets nameIsLink, while both names must report the same inode and
        // size of the file reached.
        EXPECT_EQ(reader.opened().nameIsLink, link);
        EXPECT_EQ(reader.opened().status.st_ino, info.st_ino);
        EXPECT_EQ(reader.opened().status.st_size, 3);
    }
}

TEST(FileReader, RefusesWhatIsNoRegularFileByWhatItIs) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.file("socket");
    // Binding a Unix stream socket creates a socket file at socketPath. Its name must fit
    // sun_path, which the assertion checks. address was zero-initialised, so the copied name ends
    // in a NUL.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Both the fifo and the socket must make the constructor throw FileReadError with the same
    // reason text. Reaching the next line counts as a failure.
    for (const std::string& path : {fifo, socketPath}) {
        SCOPED_TRACE(path);
        try {
            FileReader reader(path);
            ADD_FAILURE() << "opened";
        } catch (const FileReadError& error) {
            EXPECT_EQ(error.reason(), "无法读取：不是普通文件");
        }
    }
    ::close(fd);
}

// Every case is split at each position from 0 to its size inclusive, with an empty piece between
// the halves. Example: "lf" cut at 3 gives "a\nb" then "\n". The copier must carry a trailing CR
// across pieces so that an LF opening the next piece is not doubled.
TEST(CrLfCopier, WritesEveryLineEndAsCrLfForEveryCut) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // In "mixed" the line ends are CR, CR LF, LF, LF, CR: five ends, so five CR LF pairs. "lf cr"
    // shows that LF followed by CR is two ends, not a pair.
    const Case cases[] = {
        {"none", "abc", "abc"},
        {"lf", "a\nb\n", "a\r\nb\r\n"},
        {"cr lf", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"lone cr", "a\rb\r", "a\r\nb\r\n"},
        {"mixed", "\r\r\n\n\n\r", "\r\n\r\n\r\n\r\n\r\n"},
        {"lf cr", "a\n\rb", "a\r\n\r\nb"},
        {"cr lf twice", "\r\n\r\n", "\r\n\r\n"},
        {"cr lf then lf", "ab\r\n\ncd\r\n", "ab\r\n\r\ncd\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            CrLfCopier copier;
            std::string out;
            copier.append(std::string_view(c.bytes).substr(0, cut), out);
            // An empty piece in the middle must not lose what the copier remembers from the first
            // piece.
            copier.append("", out);
            copier.append(std::string_view(c.bytes).substr(cut), out);
            EXPECT_EQ(out, c.expected) << "cut at " << cut;

            // A piece it keeps as it is may go on uncopied.
            CrLfCopier asIs;
            std::string shortcut;
            for (const std::string_view piece : {std::string_view(c.bytes).substr(0, cut),
                                                 std::string_view(c.bytes).substr(cut)}) {
                // keepsAsIs is asked about each piece of the same copier, and the result must
                // still equal the expected text. So it may only say yes where copying would change
                // nothing, given what this copier has already seen.
                if (asIs.keepsAsIs(piece)) {
                    shortcut.append(piece);
                } else {
                    asIs.append(piece, shortcut);
                }
            }
            EXPECT_EQ(shortcut, c.expected) << "cut at " << cut << ", pieces kept as they are";
        }
    }
}

// What copying a file's text into codec must give: its text as the reading
// rule reads it, encoded as a write-back encodes it, without the mark.
std::string decodedAndEncoded(const std::string& path, const Codec& codec) {
    // body is a copy, so the codec passed in keeps its signature for the comparison with copied().
    Codec body = codec;
    body.signature = {};
    // kGbkFallback is the same fallback copied() passes, so both sides follow one reading rule.
    return encodeText(readTextFile(path, kGbkFallback).text, body, path);
}

std::string copied(const std::string& path, const Codec& codec) {
    FileReader reader(path);
    std::string out;
    // Each piece the stream hands over is appended in order.
    streamTextFileIn(reader, path, kGbkFallback, codec, "out.txt",
                     [&out](std::string_view piece) { out += piece; });
    return out;
}

TEST(StreamTextFileIn, GivesWhatDecodingAndEncodingGive) {
    // 第一章 测试 in GBK, and a four-byte form (U+20000 and a tag character).
    const std::string gbk = "\xB5\xDA\xD2\xBB\xD5\xC2 \xB2\xE2\xCA\xD4";
    const std::string fourByte = "\x95\x32\x82\x36\xE3\x32\x9A\x33\x95\x32\x90\x33";
    const std::string utf8 = "\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0 \xE6\xB5\x8B\xE8\xAF\x95";
    std::string bigUtf8;
    // bigUtf8 grows past kPieceSize + 64, so it spans more than one reader piece. The current size
    // modulo 3 picks CR LF, CR or LF after each copy, so all three kinds appear throughout the
    // file.
    while (bigUtf8.size() < FileReader::kPieceSize + 64) {
        bigUtf8 += utf8 + (bigUtf8.size() % 3 == 0   ? "\r\n"
                           : bigUtf8.size() % 3 == 1 ? "\r"
                                                     : "\n");
    }
    // A CR LF cut between the reader's pieces.
    std::string cutPair =
        std::string(FileReader::kPieceSize - 1 - utf8.size(), 'a') + utf8 + "\r\n";
    // The 'a' padding of kPieceSize - 1 - utf8.size() bytes plus utf8 makes kPieceSize - 1 bytes.
    // The CR is then the first piece's last byte and the LF the second piece's first.
    cutPair += utf8 + "\n" + utf8;
    struct Case {
        const char* name;
        std::string bytes;
        const char* label;  // the output's
    };
    // label names the output codec; the input's encoding is whatever the reading rule finds. The
    // cases therefore cover copying into the same, a wider and a narrower code page, a mark, a
    // stray byte, ASCII and an empty file.
    const Case cases[] = {
        {"GB18030 into itself", gbk + "\r\n" + gbk + "\r" + gbk + "\n" + gbk + "\r\n", "GB18030"},
        {"four-byte forms into GB18030", gbk + fourByte + "\n" + gbk + gbk + gbk, "GB18030"},
        {"GB18030 into UTF-8", gbk + "\r\n" + gbk + gbk + gbk + "\r", "UTF-8"},
        {"GB18030 into GBK", gbk + "\r\n" + gbk + gbk + gbk, "GBK"},
        {"a stray byte", gbk + gbk + "\xFF" + gbk + "\r\n", "GB18030"},
        {"UTF-8 into UTF-8", utf8 + "\r\n" + utf8 + "\r" + utf8 + "\n", "UTF-8"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8 + "\r\n" + utf8, "UTF-8-SIG"},
        {"UTF-8 into GB18030", utf8 + "\r\n" + utf8 + utf8, "GB18030"},
        {"big UTF-8", bigUtf8, "UTF-8"},
        {"a pair cut between pieces", cutPair, "UTF-8"},
        {"ASCII into GBK", "abc\r\ndef\rghi\n", "GBK"},
        {"ASCII into UTF-8", "abc\r\ndef\rghi\n", "UTF-8"},
        {"empty", "", "GB18030"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites a.txt in the same directory before copying it.
        const std::string path = dir.write("a.txt", c.bytes);
        const Codec codec = codecFor(std::string(c.label));
        EXPECT_EQ(copied(path, codec), decodedAndEncoded(path, codec));
    }
}

TEST(StreamTextFileIn, RefusesACharacterTheCodecCannotHold) {
    TempDir dir;
    const std::string path = dir.write("a.txt", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC euros");
    // copied() must let UnencodableTextError through when a character of the read text cannot be
    // encoded in GBK.
    EXPECT_THROW(copied(path, codecFor(std::string("GBK"))), UnencodableTextError);
}

// The code pages whose bytes are copied as they are: every character they
// read from a one- or two-byte form is written back as the very bytes it
// was read from.
TEST(WritesAlike, TheCopiedCodePagesWriteBackEveryCharacterAsItsBytes) {
    for (const char* label : {"GB18030", "GB2312"}) {
        SCOPED_TRACE(label);
        const Codec codec = codecFor(std::string(label));
        // The per-pair check only makes sense once writesAlike holds for the codec with itself.
        ASSERT_TRUE(writesAlike(codec, codec));
        std::size_t read = 0;
        // Lead 0x81 to 0xFE and trail 0x40 to 0xFE cover the two-byte range. Pairs that strict
        // decoding rejects are skipped. More than 7000 must decode, so the loop cannot pass while
        // checking nothing.
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const std::string form{static_cast<char>(lead), static_cast<char>(trail)};
                const std::optional<std::u32string> text =
                    decodeBytes(form, codec, DecodeMode::Strict);
                if (!text) {
                    continue;
                }
                ++read;
                // encodeText gets an empty path; the hex lead and trail name the failing pair.
                ASSERT_EQ(encodeText(*text, codec, ""), form) << std::hex << lead << " " << trail;
            }
        }
        EXPECT_GT(read, std::size_t{7000});
    }
}

// A four-byte form may not be: the copy leaves them to decoding.
TEST(StreamTextFileIn, DecodesAFileWithAFourByteFormThatWritesBackOtherwise) {
    const Codec gb18030 = codecFor(std::string("GB18030"));
    const std::string form = "\x95\x32\x90\x33";
    // These two asserts set up the premise: the form decodes, yet encodes to other bytes, so a
    // plain byte copy would differ from decoding and re-encoding.
    const std::optional<std::u32string> text = decodeBytes(form, gb18030, DecodeMode::Strict);
    ASSERT_TRUE(text);
    ASSERT_NE(encodeText(*text, gb18030, ""), form);
    // 第一章 测试, long enough for the detector to name GB18030.
    std::string bytes;
    for (int i = 0; i < 20; ++i) {
        bytes += "\xB5\xDA\xD2\xBB\xD5\xC2 \xB2\xE2\xCA\xD4\r\n";
    }
    bytes += form + "\r\n";
    TempDir dir;
    const std::string path = dir.write("a.txt", bytes);
    // Asserting the label proves the file is read as GB18030, so the test reaches the four-byte
    // case it targets.
    ASSERT_EQ(readTextFile(path, kGbkFallback).label, "GB18030");
    EXPECT_EQ(copied(path, gb18030), decodedAndEncoded(path, gb18030));
}

// True pairs are those where every byte of the first is the same text in the second: UTF-8 with
// and without a mark, or ASCII into GBK or GB18030. Pairs needing re-encoding are false, and so
// are codecs whose own round trip is not byte for byte.
TEST(WritesAlike, OnlyWhereTheBytesAreTheText) {
    const auto codec = [](const char* label) { return codecFor(std::string(label)); };
    EXPECT_TRUE(writesAlike(codec("UTF-8-SIG"), codec("UTF-8")));
    EXPECT_TRUE(writesAlike(codec("ASCII"), codec("GBK")));
    EXPECT_TRUE(writesAlike(codec("ASCII"), codec("GB18030")));
    EXPECT_FALSE(writesAlike(codec("ASCII"), codec("UTF-16LE")));
    EXPECT_FALSE(writesAlike(codec("GB18030"), codec("GBK")));
    EXPECT_FALSE(writesAlike(codec("GB18030"), codec("UTF-8")));
    // BIG5 reads two codes as one character (兀), and GBK's 0x80 is no €.
    EXPECT_FALSE(writesAlike(codec("BIG5"), codec("BIG5")));
    EXPECT_FALSE(writesAlike(codec("GBK"), codec("GBK")));
    EXPECT_FALSE(writesAlike(codec("WINDOWS-1252"), codec("WINDOWS-1252")));
}

}  // namespace
}  // namespace quillmark
