// SPDX-License-Identifier: GPL-3.0-or-later
// SpFileStream: WAV files written by voice objects, read back with libsndfile.
#include "speech/platform/SpFileStream.h"
#include "speech/sound/WavWriter.h"
#include "tests/support/SpDoubles.h"
#include "tests/support/WavFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// These tests write WAV files through SpFileStream or WavWriter and judge the result from outside:
// readWav returns what a WAV reader decodes, while header() returns the sizes the file states
// about itself. frameBytes and block build the input, newStream hands out a stream whose format is
// already chosen, and a typical test then runs Open, writeUtterance and Close before it looks at
// the file. Files lie in a temporary folder owned by the fixture. The crash and full-disk cases
// run the writer in a forked child, and the parent inspects the file that child leaves behind.
int frameBytes(int type)
{
    // The division comes first and is exact for 8 and 16 bits: 16-bit stereo gives 16 / 8 * 2 = 4
    // bytes, 8-bit mono gives 1.
    return SpAudioFormat::bitsPerSample(type) / 8 * SpAudioFormat::channels(type);
}

// `frames` frames in the type's layout whose every sample is `value` (16-bit scale).
std::string block(int type, int frames, int value)
{
    std::string bytes;
    // The loop counts samples, not frames, so a stereo block holds the value twice for each frame,
    // once per channel.
    for (int i = 0; i < frames * SpAudioFormat::channels(type); ++i) {
        if (SpAudioFormat::bitsPerSample(type) == 8) {
            // 8-bit WAV samples are unsigned around 128, so only the high byte survives. 1000
            // becomes 3 + 128 = 131 and reads back as 3 * 256 = 768; -3000 shifts down to -12 and
            // reads back as -3072.
            bytes += char((value >> 8) + 128);
        } else {
            // 16-bit samples go out low byte first, as WAV wants them: 1000, which is 0x03E8,
            // becomes E8 03.
            bytes += char(value & 0xff);
            bytes += char((value >> 8) & 0xff);
        }
    }
    return bytes;
}

// The sizes the header itself declares; readers such as Python's wave trust these.
struct Header {
    // -1 means the field was not found, which a test can tell apart from a declared size of 0.
    qint64 riffSize = -1;
    qint64 dataSize = -1;
    qint64 fileSize = 0;
};

// Walks the chunks by hand rather than through a library, because a library may repair wrong sizes
// silently. An unreadable file, or one that doesn't begin with RIFF, leaves both declared sizes at
// -1.
Header header(const QString& path)
{
    QFile f(path);
    Header h;
    if (!f.open(QIODevice::ReadOnly))
        return h;
    const QByteArray b = f.readAll();
    h.fileSize = b.size();
    // The casts to quint8 stop bytes above 0x7F from being sign-extended, and the top byte is
    // widened before its shift so that it can't land in the sign bit of an int. Sizes up to
    // 0xFFFFFFFF come out positive.
    auto u32 = [&](qsizetype at) {
        return qint64(quint8(b[at]) | quint8(b[at + 1]) << 8 | quint8(b[at + 2]) << 16 |
                      quint32(quint8(b[at + 3])) << 24);
    };
    // Twelve bytes cover the RIFF mark, its size and the form type, so reading the size at offset
    // 4 stays within the buffer.
    if (b.size() < 12 || !b.startsWith("RIFF"))
        return h;
    h.riffSize = u32(4);
    // A chunk is 8 bytes of name and size, then its content, then a pad byte if the content is
    // odd. With a 16-byte fmt chunk at 12 the next one starts at 12 + 8 + 16 = 36. The condition
    // keeps both header fields inside the buffer.
    for (qsizetype at = 12; at + 8 <= b.size(); at += 8 + u32(at + 4) + (u32(at + 4) & 1)) {
        if (b.mid(at, 4) == "data") {
            h.dataSize = u32(at + 4);
            break;
        }
    }
    return h;
}

// The type is set on the format object the stream hands out, and the stream takes it up at its
// next Open. The checks are EXPECT because ASSERT can't be used in a function that returns a
// value; a failed creation returns null.
std::shared_ptr<SpFileStream> newStream(int type)
{
    std::shared_ptr<SpFileStream> s;
    EXPECT_EQ(SpFileStream::create(&s), S_OK);
    if (s) {
        SpAudioFormatPtr format;
        s->get_Format(&format);
        EXPECT_EQ(format->put_Type(type), S_OK);
    }
    return s;
}

// Each test gets its own fixture object and so its own folder, which is deleted together with its
// files when the fixture goes.
class FileStreamTest : public testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir m_dir;
};

class WavFormatTest : public FileStreamTest, public testing::WithParamInterface<int> {};

// Two utterances of different length and value make the seam between them visible in the samples.
TEST_P(WavFormatTest, fileCarriesTheFormatAndEveryUtterance)
{
    const int type = GetParam();
    auto stream = newStream(type);
    ASSERT_EQ(stream->Open(path("out.wav"), SSFMCreateForWrite, false), S_OK);
    EXPECT_EQ(stream->openFormatType(), type);
    // 4096 and -8192 are multiples of 256, so they come through the 8-bit formats unchanged and
    // one set of expectations serves all types.
    ASSERT_EQ(stream->writeUtterance(block(type, 300, 4096).data(), size_t(300 * frameBytes(type))), S_OK);
    ASSERT_EQ(stream->writeUtterance(block(type, 200, -8192).data(), size_t(200 * frameBytes(type))), S_OK);
    ASSERT_EQ(stream->Close(), S_OK);

    const WavSound w = readWav(path("out.wav"));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.samplerate, SpAudioFormat::samplesPerSec(type));
    EXPECT_EQ(w.info.channels, SpAudioFormat::channels(type));
    EXPECT_EQ(w.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(w.info.format & SF_FORMAT_SUBMASK,
              SpAudioFormat::bitsPerSample(type) == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    ASSERT_EQ(w.info.frames, 500);
    // Samples are interleaved, so frame 300 starts at index 300 in mono and at 600 in stereo. The
    // index before it is the last sample of the first utterance.
    const size_t split = size_t(300 * w.info.channels);
    EXPECT_EQ(w.samples.front(), 4096);
    EXPECT_EQ(w.samples[split - 1], 4096);
    EXPECT_EQ(w.samples[split], -8192);
    EXPECT_EQ(w.samples.back(), -8192);
    const Header h = header(path("out.wav"));
    EXPECT_EQ(h.dataSize, 500 * frameBytes(type));
    // The RIFF size leaves out its own 8 bytes of mark and size field. 500 frames are an even
    // number of bytes in every format, so no pad byte enters here.
    EXPECT_EQ(h.riffSize, h.fileSize - 8);
}

// The list applies to every TEST_P of this class, including the byte comparison with libsndfile
// further down.
INSTANTIATE_TEST_SUITE_P(Types, WavFormatTest, testing::Values(4, 5, 6, 7, 13, 22, 23, 30, 36, 39));

TEST_F(FileStreamTest, formatIsFixedAtOpenAndOpenTruncates)
{
    auto stream = newStream(22);
    ASSERT_EQ(stream->Open(path("a.wav"), SSFMCreateForWrite, false), S_OK);
    SpAudioFormatPtr format;
    stream->get_Format(&format);
    format->put_Type(39); // takes effect at the next Open, not in the middle of a file
    EXPECT_EQ(stream->openFormatType(), 22);
    // 1000 frames of 16-bit mono are 2000 bytes, far more than the second file will hold, so
    // leftovers would show.
    ASSERT_EQ(stream->writeUtterance(block(22, 1000, 1).data(), 2000), S_OK);
    stream->Close();
    // With no file open the stream reports type 0.
    EXPECT_EQ(stream->openFormatType(), 0);
    EXPECT_EQ(readWav(path("a.wav")).info.channels, 1);

    ASSERT_EQ(stream->Open(path("a.wav"), SSFMCreateForWrite, false), S_OK);
    EXPECT_EQ(stream->openFormatType(), 39);
    ASSERT_EQ(stream->writeUtterance(block(39, 10, 1).data(), 40), S_OK);
    stream->Close();
    const WavSound w = readWav(path("a.wav"));
    // Ten frames and not 1010: the second Open started the file afresh instead of appending to it.
    EXPECT_EQ(w.info.frames, 10);
    EXPECT_EQ(w.info.samplerate, 48000);
}

TEST_F(FileStreamTest, closedStreamRefusesWritesAndCloseIsHarmless)
{
    auto stream = newStream(22);
    EXPECT_FALSE(stream->isOpen());
    EXPECT_EQ(stream->writeUtterance("ab", 2), SPERR_STREAM_CLOSED);
    // Closing a stream that was never opened succeeds, as does closing one twice below; a write in
    // either state gets its own error code.
    EXPECT_EQ(stream->Close(), S_OK);
    ASSERT_EQ(stream->Open(path("c.wav"), SSFMCreateForWrite, false), S_OK);
    EXPECT_TRUE(stream->isOpen());
    EXPECT_EQ(stream->Close(), S_OK);
    EXPECT_EQ(stream->Close(), S_OK);
    EXPECT_EQ(stream->writeUtterance("ab", 2), SPERR_STREAM_CLOSED);
    EXPECT_TRUE(readWav(path("c.wav")).ok) << "an empty stream is still a WAV file";
}

TEST_F(FileStreamTest, twoWritersInTurnKeepUtterancesWhole)
{
    constexpr int kFrames = 2205;
    constexpr int kEach = 40;
    auto stream = newStream(22);
    ASSERT_EQ(stream->Open(path("two.wav"), SSFMCreateForWrite, false), S_OK);
    // Each utterance is filled with one value that names its writer and its number: writer 2's
    // sixth is 2005. With fewer than 1000 utterances each, value / 1000 gives the writer back.
    auto writer = [&](int id) {
        for (int u = 0; u < kEach; ++u) {
            const std::string b = block(22, kFrames, id * 1000 + u);
            EXPECT_EQ(stream->writeUtterance(b.data(), b.size()), S_OK);
        }
    };
    std::thread a(writer, 1);
    std::thread b(writer, 2);
    // Both threads must be done before Close, otherwise a late write would be refused as on a
    // closed stream.
    a.join();
    b.join();
    stream->Close();

    const WavSound w = readWav(path("two.wav"));
    ASSERT_EQ(w.info.frames, 2 * kEach * kFrames);
    int next[3] = {0, 1000, 2000};
    // The format is mono, so a sample index is a frame index, and steps of kFrames land on the
    // start of each utterance as long as none was split.
    for (size_t at = 0; at < w.samples.size(); at += kFrames) {
        const short value = w.samples[at];
        for (int i = 1; i < kFrames; ++i)
            ASSERT_EQ(w.samples[at + size_t(i)], value) << "utterance interrupted at frame " << at;
        const int id = value / 1000;
        // This must hold before id is used as an index into next.
        ASSERT_TRUE(id == 1 || id == 2);
        // The counter moves on with each utterance, so a lost, doubled or swapped one fails here.
        // Slot 0 of next only fills the gap below writer 1.
        EXPECT_EQ(value, next[id]++) << "each writer's utterances stay in order";
    }
}

TEST_F(FileStreamTest, fileIsReadableBeforeCloseAndAfterACrash)
{
    auto stream = newStream(6);
    ASSERT_EQ(stream->Open(path("live.wav"), SSFMCreateForWrite, false), S_OK);
    for (int u = 1; u <= 3; ++u) {
        ASSERT_EQ(stream->writeUtterance(block(6, 100, u).data(), 200), S_OK);
        // The stream is still open here, so the data and the header sizes must have reached the
        // file by the time writeUtterance returns.
        const WavSound w = readWav(path("live.wav"));
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.info.frames, 100 * u);
        EXPECT_EQ(header(path("live.wav")).dataSize, 200 * u);
    }
    stream->Close();

    // A writer that dies without closing: the header still covers every utterance.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto s = newStream(23);
        bool ok = s->Open(path("crash.wav"), SSFMCreateForWrite, false) == S_OK;
        for (int u = 0; u < 5 && ok; ++u)
            ok = s->writeUtterance(block(23, 441, 7).data(), 441 * 4) == S_OK;
        // _exit runs no destructors: the stream is never closed, which stands for the crash, and
        // the child doesn't delete the temporary folder that the parent still needs.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A failure inside the child can't reach the parent's test report, so it travels as the exit
    // code.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Header h = header(path("crash.wav"));
    EXPECT_EQ(h.dataSize, 5 * 441 * 4);
    EXPECT_EQ(h.riffSize, h.fileSize - 8);
    const WavSound w = readWav(path("crash.wav"));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.frames, 5 * 441);
    EXPECT_EQ(w.info.channels, 2);
}

TEST_F(FileStreamTest, fileHeldByAnotherWriterIsNotTouched)
{
    const QString held = path("held.wav");
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "keep", 4), 4);
    // A flock lock belongs to the open file description, so it also shuts out a second open made
    // by this same process.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    auto stream = newStream(22);
    const HRESULT hr = stream->Open(held, SSFMCreateForWrite, false);
    EXPECT_TRUE(hr == E_LOCK_VIOLATION || hr == E_SHARING_VIOLATION) << std::hex << hr;
    EXPECT_FALSE(stream->isOpen());
    EXPECT_EQ(QFileInfo(held).size(), 4) << "a refused open must not truncate";
    ::close(fd);
    // Closing the descriptor above gave up the lock, so the same stream can now open the file.
    EXPECT_EQ(stream->Open(held, SSFMCreateForWrite, false), S_OK);

    // Two streams of this program on one file: the second is refused until the first closes.
    auto second = newStream(22);
    const HRESULT again = second->Open(held, SSFMCreateForWrite, false);
    EXPECT_TRUE(again == E_LOCK_VIOLATION || again == E_SHARING_VIOLATION) << std::hex << again;
    stream->Close();
    EXPECT_EQ(second->Open(held, SSFMCreateForWrite, false), S_OK);
}

TEST_F(FileStreamTest, badPathsFailWithFileCodes)
{
    auto stream = newStream(22);
    EXPECT_EQ(stream->Open(path("no/such/folder/x.wav"), SSFMCreateForWrite, false), E_FILE_NOT_FOUND);
    EXPECT_EQ(stream->Open(m_dir.path(), SSFMCreateForWrite, false), E_PATH_IS_FOLDER);
    // The stream is for writing only; asking to read is an invalid argument, not a file error.
    EXPECT_EQ(stream->Open(path("x.wav"), SSFMOpenForRead, false), E_INVALIDARG);
    EXPECT_FALSE(stream->isOpen());
    // A superuser may write into a read-only folder, so the check would fail for reasons that have
    // nothing to do with the stream.
    if (geteuid() != 0) {
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("ro")));
        QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_EQ(stream->Open(path("ro/x.wav"), SSFMCreateForWrite, false), E_ACCESSDENIED);
    }
}

// A file that can't be opened looks like an empty one, so the comparison below first checks that
// its reference isn't empty.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file as libsndfile's own WAV writer makes it, as every earlier version
// of this program wrote it: utterances appended raw, the header updated after each.
QByteArray libsndfileWav(const QString& path, int type, const std::vector<std::string>& utterances,
                         QByteArray* beforeClose)
{
    SF_INFO info{};
    info.samplerate = SpAudioFormat::samplesPerSec(type);
    info.channels = SpAudioFormat::channels(type);
    info.format =
        SF_FORMAT_WAV | (SpAudioFormat::bitsPerSample(type) == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return {};
    // Puts a complete header on disk before any audio.
    sf_command(f, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    for (const std::string& u : utterances) {
        sf_write_raw(f, u.data(), sf_count_t(u.size()));
        sf_command(f, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }
    *beforeClose = bytesOf(path);
    // The bytes are taken on both sides of sf_close, since closing may still change the file, for
    // instance by the pad byte.
    sf_close(f);
    return bytesOf(path);
}

TEST_P(WavFormatTest, smallFileIsByteForBytePlainWav)
{
    const int type = GetParam();
    // Odd frame counts: an 8-bit mono file ends with a pad byte.
    const std::vector<std::string> utterances = {block(type, 301, 1234), block(type, 0, 0),
                                                 block(type, 78, -999)};
    QByteArray expectedOpen;
    const QByteArray expected = libsndfileWav(path("ref.wav"), type, utterances, &expectedOpen);
    ASSERT_FALSE(expected.isEmpty());

    auto stream = newStream(type);
    ASSERT_EQ(stream->Open(path("ours.wav"), SSFMCreateForWrite, false), S_OK);
    for (const std::string& u : utterances)
        ASSERT_EQ(stream->writeUtterance(u.data(), u.size()), S_OK);
    // The 301 + 0 + 78 = 379 frames leave an odd number of bytes in 8-bit mono, and the empty
    // utterance in the middle must add nothing.
    EXPECT_EQ(bytesOf(path("ours.wav")), expectedOpen) << "while open";
    stream->Close();
    EXPECT_EQ(bytesOf(path("ours.wav")), expected) << "after close";
    EXPECT_TRUE(bytesOf(path("ours.wav")).startsWith("RIFF"));
}

// The 4 GiB boundary itself, without writing 4 GiB: the header the writer
// gives each size. 48 kHz 16-bit stereo, the largest format.
TEST(WavHeader, plainUpToTheLimitAndRf64Beyond)
{
    const auto u32 = [](const std::string& h, size_t at) {
        return quint32(quint8(h[at]) | quint8(h[at + 1]) << 8 | quint8(h[at + 2]) << 16 |
                       quint32(quint8(h[at + 3])) << 24);
    };
    // The low 32 bits come first, then the high 32 bits, as RF64 stores its wide sizes.
    const auto u64 = [&](const std::string& h, size_t at) {
        return u32(h, at) | quint64(u32(h, at + 4)) << 32;
    };

    const std::uint64_t limit = WavWriter::kPlainLimit;
    const std::string plain = wavHeader(39, limit, false, true);
    // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data header make 44, which puts the data
    // size at offset 40.
    ASSERT_EQ(plain.size(), 44u);
    EXPECT_EQ(plain.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(plain, 4), 0xFFFFFFFFu - 1) << "the largest plain file, pad byte included, still fits";
    EXPECT_EQ(u32(plain, 40), quint32(limit));

    const std::uint64_t fiveGiB = 5ull << 30;
    const std::string rf64 = wavHeader(39, fiveGiB, true, true);
    // The ds64 chunk adds 8 + 28 = 36 bytes between the RIFF header and fmt, which moves fmt to
    // 48, data to 72 and the audio to 80.
    ASSERT_EQ(rf64.size(), 80u);
    EXPECT_EQ(rf64.substr(0, 4), "RF64");
    // All ones in a 32-bit size field sends the reader to ds64 for the true value; the data size
    // at the end does the same.
    EXPECT_EQ(u32(rf64, 4), 0xFFFFFFFFu);
    EXPECT_EQ(rf64.substr(12, 4), "ds64");
    EXPECT_EQ(u64(rf64, 20), fiveGiB + 80 - 8) << "RIFF size";
    EXPECT_EQ(u64(rf64, 28), fiveGiB) << "data size";
    EXPECT_EQ(u64(rf64, 36), fiveGiB / 4) << "frames";
    EXPECT_EQ(rf64.substr(48, 4), "fmt ");
    EXPECT_EQ(rf64.substr(72, 4), "data");
    EXPECT_EQ(u32(rf64, 76), 0xFFFFFFFFu);
}

// The switch to RF64 with the limit lowered: what was written before moves
// behind the larger header, and every reader sees all of the audio.
TEST_F(FileStreamTest, dataPastThePlainLimitTurnsTheFileIntoRf64)
{
    for (const int type : {4, 39}) {
        const QString name = path(type == 4 ? "small.wav" : "big.wav");
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const int frame = frameBytes(type);
        // The third argument lowers the plain limit to 1000 frames, so the switch happens after a
        // few kilobytes.
        WavWriter writer(fd, type, std::uint64_t(1000 * frame));
        ASSERT_EQ(writer.start(), S_OK);
        // 601 + 399 frames reach the limit exactly and must still give a plain file. The next 333
        // cross it, and the last 7 are added to a file that is already RF64, 1340 frames in all.
        const std::vector<std::pair<int, int>> utterances = {
            {601, 1000}, {399, 2000}, {333, -3000}, {7, 4000}};
        for (const auto& [frames, value] : utterances) {
            const std::string b = block(type, frames, value);
            ASSERT_EQ(writer.append(b.data(), b.size()), S_OK);
            EXPECT_EQ(writer.rf64(), writer.dataBytes() > std::uint64_t(1000 * frame));
            EXPECT_TRUE(readWav(name).ok) << "readable at every step";
        }
        ASSERT_EQ(writer.finish(), S_OK);
        ::close(fd);

        const QByteArray bytes = bytesOf(name);
        EXPECT_TRUE(bytes.startsWith("RF64"));
        EXPECT_EQ(bytes.size(), 80 + 1340 * frame + (1340 * frame) % 2);
        const WavSound w = readWav(name);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
        ASSERT_EQ(w.info.frames, 1340);
        const int ch = w.info.channels;
        EXPECT_EQ(w.samples.front(), type == 4 ? 768 : 1000); // 8 bit keeps the high byte
        // Frame 600 is the last of the first utterance and 601 the first of the second, so audio
        // moved by a wrong distance shows up at this seam.
        EXPECT_EQ(w.samples[size_t(600 * ch)], type == 4 ? 768 : 1000);
        EXPECT_EQ(w.samples[size_t(601 * ch)], 2000 & ~(type == 4 ? 0xff : 0));
        // Frame 1000 is the first one beyond the limit, where moved data meets new data.
        EXPECT_EQ(w.samples[size_t(1000 * ch)], type == 4 ? -3072 : -3000);
        EXPECT_EQ(w.samples.back(), 4000 & ~(type == 4 ? 0xff : 0));
    }
}

TEST_F(FileStreamTest, writtenFileReportsItsPathAndLength)
{
    auto stream = newStream(39);
    EXPECT_TRUE(stream->lastWritten().path.isEmpty()) << "nothing opened yet";
    ASSERT_EQ(stream->Open(path("w.wav"), SSFMCreateForWrite, false), S_OK);
    ASSERT_EQ(stream->writeUtterance(block(39, 480, 5).data(), 480 * 4), S_OK);
    stream->Close();
    const SpFileStream::WrittenFile written = stream->lastWritten();
    // The report outlives Close, which is when a caller wants it.
    EXPECT_EQ(written.path, path("w.wav"));
    EXPECT_EQ(written.dataBytes, 480u * 4);
    EXPECT_EQ(written.formatType, 39);
}

// A child process whose files may grow only to `limit` bytes: writes beyond
// fail with EFBIG, as on a full disk. Returns the child's exit code.
template <class F> int withFileSizeLimit(rlim_t limit, F body)
{
    const pid_t child = fork();
    if (child == 0) {
        // By default this signal kills the process at the limit. Ignored, it lets write fail with
        // an error the stream can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 100 marks a child that didn't exit by itself; the bodies below return 0 to 4, so it can't be
    // mistaken for one of their steps.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(FileStreamTest, aFullDiskFailsTheUtteranceAndKeepsTheFileValid)
{
    const QString name = path("full.wav");
    // Room for the header and two utterances of 882 bytes, not for a third.
    const int code = withFileSizeLimit(44 + 2 * 882 + 500, [&] {
        auto s = newStream(22);
        if (s->Open(name, SSFMCreateForWrite, false) != S_OK)
            return 1;
        for (int u = 0; u < 2; ++u)
            if (s->writeUtterance(block(22, 441, 100 + u).data(), 882) != S_OK)
                return 2;
        // The limit is 2308 bytes and 1808 are in use, so 500 bytes of the third utterance would
        // still fit. Such a partial write must be neither counted nor left in the file.
        if (s->writeUtterance(block(22, 441, 9).data(), 882) != E_DISK_FULL)
            return 3;
        if (s->lastWritten().dataBytes != 2 * 882)
            return 4;
        s->Close();
        return 0;
    });
    ASSERT_EQ(code, 0);
    const Header h = header(name);
    EXPECT_EQ(h.dataSize, 2 * 882);
    // Bytes left over from the failed utterance would make the file longer than its header says.
    EXPECT_EQ(h.riffSize, h.fileSize - 8);
    const WavSound w = readWav(name);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.frames, 2 * 441) << "only whole utterances";
    EXPECT_EQ(w.samples.back(), 101);
}

TEST_F(FileStreamTest, aDiskFullAtOpenRemovesOnlyAFileItCreated)
{
    EXPECT_EQ(describeResult(E_DISK_FULL), "There is not enough space on the disk.");
    // A new file: created, found unwritable, removed again.
    const QString fresh = path("fresh.wav");
    // With a limit of 0 not even the header can be written, so Open itself has to fail.
    EXPECT_EQ(withFileSizeLimit(
                  0,
                  [&] {
                      auto s = newStream(22);
                      return s->Open(fresh, SSFMCreateForWrite, false) == E_DISK_FULL && !s->isOpen() ? 0 : 1;
                  }),
              0);
    EXPECT_FALSE(QFile::exists(fresh));

    // A file that was there stays; a device is refused before anything is written to it.
    const QString old = path("old.wav");
    // Leaves an empty file behind: the temporary QFile closes at the end of the statement.
    QFile(old).open(QIODevice::WriteOnly);
    EXPECT_EQ(withFileSizeLimit(0,
                                [&] {
                                    auto s = newStream(22);
                                    return s->Open(old, SSFMCreateForWrite, false) == E_DISK_FULL ? 0 : 1;
                                }),
              0);
    EXPECT_TRUE(QFile::exists(old));
    const QString full = path("devfull.wav");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    auto stream = newStream(22);
    // Open follows the link to a device and refuses it, and clearing up must then remove neither
    // the link nor its target.
    EXPECT_EQ(stream->Open(full, SSFMCreateForWrite, false), E_NOT_REGULAR_FILE);
    EXPECT_TRUE(QFileInfo(full).isSymLink());
    EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/full")));
}

// A stop while paused can leave a voice's line queued past the end of the
// reading: when it comes, the file is closed, and it is dropped without a failure.
TEST_F(FileStreamTest, aLineEndingAfterTheFileClosedIsDropped)
{
    auto stream = newStream(22);
    ASSERT_EQ(stream->Open(path("late.wav"), SSFMCreateForWrite, false), S_OK);
    std::unique_ptr<AudioOutput> writer;
    ASSERT_EQ(stream->openWriter(22, &writer), S_OK);
    const std::string b = block(22, 100, 3);
    ASSERT_EQ(writer->write(b.data(), b.size()), S_OK);
    ASSERT_EQ(writer->endUtterance(), S_OK);
    // The writer holds this line back until endUtterance, which comes only after the file is
    // closed.
    ASSERT_EQ(writer->write(b.data(), b.size()), S_OK);
    stream->Close();
    // S_FALSE is a success code: the line was dropped, and the voice sees no error.
    EXPECT_EQ(writer->endUtterance(), S_FALSE);
    EXPECT_EQ(writer->drain(), S_OK);
    EXPECT_EQ(readWav(path("late.wav")).info.frames, 100);
}

TEST(FileStreamCreate, aRefusedCreationLeavesNoStream)
{
    auto provider = std::make_shared<TestProvider>();
    provider->failCreation(SpObjectKind::FileStream, 0);
    std::shared_ptr<SpFileStream> s;
    EXPECT_EQ(SpFileStream::create(&s, provider), E_FAIL);
    EXPECT_EQ(s, nullptr);
    // The refusal hits a single creation; the same provider lets the next one through.
    EXPECT_EQ(SpFileStream::create(&s, provider), S_OK);
    EXPECT_NE(s, nullptr);
}

} // namespace
