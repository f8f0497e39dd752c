// SpFileStream: WAV files written by voice objects, read back with libsndfile.
#include "speech/SpFileStream.h"
#include "tests/support/SpDoubles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int frameBytes(int type)
{
    return SpAudioFormat::bitsPerSample(type) / 8 * SpAudioFormat::channels(type);
}

// `frames` frames in the type's layout whose every sample is `value` (16-bit scale).
std::string block(int type, int frames, int value)
{
    std::string bytes;
    for (int i = 0; i < frames * SpAudioFormat::channels(type); ++i) {
        if (SpAudioFormat::bitsPerSample(type) == 8) {
            bytes += char((value >> 8) + 128);
        } else {
            bytes += char(value & 0xff);
            bytes += char((value >> 8) & 0xff);
        }
    }
    return bytes;
}

struct WavInfo {
    bool ok = false;
    SF_INFO info{};
    std::vector<short> samples; // interleaved, 16-bit scale
};

WavInfo readWav(const QString& path)
{
    WavInfo w;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &w.info);
    if (!f)
        return w;
    w.ok = true;
    w.samples.resize(size_t(w.info.frames * w.info.channels));
    sf_read_short(f, w.samples.data(), sf_count_t(w.samples.size()));
    sf_close(f);
    return w;
}

// The sizes the header itself declares; readers such as Python's wave trust these.
struct Header {
    qint64 riffSize = -1;
    qint64 dataSize = -1;
    qint64 fileSize = 0;
};

Header header(const QString& path)
{
    QFile f(path);
    Header h;
    if (!f.open(QIODevice::ReadOnly))
        return h;
    const QByteArray b = f.readAll();
    h.fileSize = b.size();
    auto u32 = [&](qsizetype at) {
        return qint64(quint8(b[at]) | quint8(b[at + 1]) << 8 | quint8(b[at + 2]) << 16 |
                      quint32(quint8(b[at + 3])) << 24);
    };
    if (b.size() < 12 || !b.startsWith("RIFF"))
        return h;
    h.riffSize = u32(4);
    for (qsizetype at = 12; at + 8 <= b.size(); at += 8 + u32(at + 4) + (u32(at + 4) & 1)) {
        if (b.mid(at, 4) == "data") {
            h.dataSize = u32(at + 4);
            break;
        }
    }
    return h;
}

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

class FileStreamTest : public testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir m_dir;
};

class WavFormatTest : public FileStreamTest, public testing::WithParamInterface<int> {};

TEST_P(WavFormatTest, fileCarriesTheFormatAndEveryUtterance)
{
    const int type = GetParam();
    auto stream = newStream(type);
    ASSERT_EQ(stream->Open(path("out.wav"), SSFMCreateForWrite, false), S_OK);
    EXPECT_EQ(stream->openFormatType(), type);
    ASSERT_EQ(stream->writeUtterance(block(type, 300, 4096).data(), size_t(300 * frameBytes(type))), S_OK);
    ASSERT_EQ(stream->writeUtterance(block(type, 200, -8192).data(), size_t(200 * frameBytes(type))), S_OK);
    ASSERT_EQ(stream->Close(), S_OK);

    const WavInfo w = readWav(path("out.wav"));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.samplerate, SpAudioFormat::samplesPerSec(type));
    EXPECT_EQ(w.info.channels, SpAudioFormat::channels(type));
    EXPECT_EQ(w.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(w.info.format & SF_FORMAT_SUBMASK,
              SpAudioFormat::bitsPerSample(type) == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    ASSERT_EQ(w.info.frames, 500);
    const size_t split = size_t(300 * w.info.channels);
    EXPECT_EQ(w.samples.front(), 4096);
    EXPECT_EQ(w.samples[split - 1], 4096);
    EXPECT_EQ(w.samples[split], -8192);
    EXPECT_EQ(w.samples.back(), -8192);
    const Header h = header(path("out.wav"));
    EXPECT_EQ(h.dataSize, 500 * frameBytes(type));
    EXPECT_EQ(h.riffSize, h.fileSize - 8);
}

INSTANTIATE_TEST_SUITE_P(Types, WavFormatTest, testing::Values(4, 5, 6, 7, 13, 22, 23, 30, 36, 39));

TEST_F(FileStreamTest, formatIsFixedAtOpenAndOpenTruncates)
{
    auto stream = newStream(22);
    ASSERT_EQ(stream->Open(path("a.wav"), SSFMCreateForWrite, false), S_OK);
    SpAudioFormatPtr format;
    stream->get_Format(&format);
    format->put_Type(39); // takes effect at the next Open, not in the middle of a file
    EXPECT_EQ(stream->openFormatType(), 22);
    ASSERT_EQ(stream->writeUtterance(block(22, 1000, 1).data(), 2000), S_OK);
    stream->Close();
    EXPECT_EQ(stream->openFormatType(), 0);
    EXPECT_EQ(readWav(path("a.wav")).info.channels, 1);

    ASSERT_EQ(stream->Open(path("a.wav"), SSFMCreateForWrite, false), S_OK);
    EXPECT_EQ(stream->openFormatType(), 39);
    ASSERT_EQ(stream->writeUtterance(block(39, 10, 1).data(), 40), S_OK);
    stream->Close();
    const WavInfo w = readWav(path("a.wav"));
    EXPECT_EQ(w.info.frames, 10);
    EXPECT_EQ(w.info.samplerate, 48000);
}

TEST_F(FileStreamTest, closedStreamRefusesWritesAndCloseIsHarmless)
{
    auto stream = newStream(22);
    EXPECT_FALSE(stream->isOpen());
    EXPECT_EQ(stream->writeUtterance("ab", 2), SPERR_STREAM_CLOSED);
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
    auto writer = [&](int id) {
        for (int u = 0; u < kEach; ++u) {
            const std::string b = block(22, kFrames, id * 1000 + u);
            EXPECT_EQ(stream->writeUtterance(b.data(), b.size()), S_OK);
        }
    };
    std::thread a(writer, 1);
    std::thread b(writer, 2);
    a.join();
    b.join();
    stream->Close();

    const WavInfo w = readWav(path("two.wav"));
    ASSERT_EQ(w.info.frames, 2 * kEach * kFrames);
    int next[3] = {0, 1000, 2000};
    for (size_t at = 0; at < w.samples.size(); at += kFrames) {
        const short value = w.samples[at];
        for (int i = 1; i < kFrames; ++i)
            ASSERT_EQ(w.samples[at + size_t(i)], value) << "utterance interrupted at frame " << at;
        const int id = value / 1000;
        ASSERT_TRUE(id == 1 || id == 2);
        EXPECT_EQ(value, next[id]++) << "each writer's utterances stay in order";
    }
}

TEST_F(FileStreamTest, fileIsReadableBeforeCloseAndAfterACrash)
{
    auto stream = newStream(6);
    ASSERT_EQ(stream->Open(path("live.wav"), SSFMCreateForWrite, false), S_OK);
    for (int u = 1; u <= 3; ++u) {
        ASSERT_EQ(stream->writeUtterance(block(6, 100, u).data(), 200), S_OK);
        const WavInfo w = readWav(path("live.wav"));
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
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Header h = header(path("crash.wav"));
    EXPECT_EQ(h.dataSize, 5 * 441 * 4);
    EXPECT_EQ(h.riffSize, h.fileSize - 8);
    const WavInfo w = readWav(path("crash.wav"));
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
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    auto stream = newStream(22);
    const HRESULT hr = stream->Open(held, SSFMCreateForWrite, false);
    EXPECT_TRUE(hr == E_LOCK_VIOLATION || hr == E_SHARING_VIOLATION) << std::hex << hr;
    EXPECT_FALSE(stream->isOpen());
    EXPECT_EQ(QFileInfo(held).size(), 4) << "a refused open must not truncate";
    ::close(fd);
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
    EXPECT_EQ(stream->Open(m_dir.path(), SSFMCreateForWrite, false), E_ACCESSDENIED) << "a folder";
    EXPECT_EQ(stream->Open(path("x.wav"), SSFMOpenForRead, false), E_INVALIDARG);
    EXPECT_FALSE(stream->isOpen());
    if (geteuid() != 0) {
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("ro")));
        QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_EQ(stream->Open(path("ro/x.wav"), SSFMCreateForWrite, false), E_ACCESSDENIED);
    }
}

TEST(FileStreamCreate, aRefusedCreationLeavesNoStream)
{
    auto provider = std::make_shared<TestProvider>();
    provider->failCreation(SpObjectKind::FileStream, 0);
    std::shared_ptr<SpFileStream> s;
    EXPECT_EQ(SpFileStream::create(&s, provider), E_FAIL);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(SpFileStream::create(&s, provider), S_OK);
    EXPECT_NE(s, nullptr);
}

} // namespace
