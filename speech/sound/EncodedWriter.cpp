// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/EncodedWriter.h"

#include "speech/core/SpTypes.h"
#include "speech/sound/Mp3Encoder.h"
#include "speech/sound/OggOpusEncoder.h"
#include "speech/sound/WavWriter.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Opus and LAME take a few rates only; the others take the voice's own.
constexpr int kOpusRates[] = {8000, 12000, 16000, 24000, 48000};
// Both rate tables must stay in ascending order, because atOrAbove returns the first entry that is
// large enough.
constexpr int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Larger single writes have crashed libvorbis.
constexpr std::size_t kChunkFrames = 4096;
// How far the voices may run ahead of the encoder: about three minutes of
// 22 kHz speech.
constexpr std::size_t kMaxQueuedBytes = 8 << 20;

// An exact match is kept and a rate between two entries goes up, so no bandwidth is lost: 22050
// gives 24000 from the Opus table but stays 22050 from the MP3 one. A rate above the table, such
// as 96000, falls back to the last entry.
template <std::size_t N> int atOrAbove(const int (&rates)[N], int rate)
{
    for (int r : rates)
        if (r >= rate)
            return r;
    return rates[N - 1];
}

int sndfileFormat(AudioFileType type)
{
    switch (type) {
    case AudioFileType::Flac:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFileType::Vorbis:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioFileType::Opus:
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case AudioFileType::Mp3:
    case AudioFileType::Wav:
        break;
    }
    return 0;
}

} // namespace

// Two threads meet here. The caller's side appends parts to the queue, and the encoder thread
// takes them out and is the one that uses the encoders, the resampler and the FLAC fields while it
// runs. Those become the caller's again only after stopEncoding has joined the thread. The
// descriptor is used but not closed here.
class EncodedWriterImpl {
public:
    EncodedWriterImpl(int fd, int formatType, AudioFileType type, int quality, EncodedWriter::Settled settled)
        : fd(fd), formatType(formatType), type(type), quality(quality),
          channels(SpAudioFormat::channels(formatType)), inRate(SpAudioFormat::samplesPerSec(formatType)),
          outRate(EncodedWriter::fileRate(type, inRate)), settled(std::move(settled))
    {
    }
    ~EncodedWriterImpl()
    {
        // The join has to come first: the thread may still be using the resampler and the file
        // freed below. Parts already queued are worked off before it returns, so destruction can
        // take a while.
        stopEncoding();
        if (resampler)
            soxr_delete(resampler);
        if (file)
            sf_close(file);
    }

    HRESULT open();
    HRESULT openSndfile();
    void setQuality();
    // The encoder runs on a thread of its own, so that encoding one line
    // overlaps the synthesis of the next.
    void encodeQueued();
    void stopEncoding();
    HRESULT encodePcm(const std::string& pcm);
    HRESULT encode(const short* frames, std::size_t count);
    HRESULT resampleAndEncode(const short* frames, std::size_t count);
    // A write's errno outranks the general failure flag, so a full disk is reported as such even
    // when the encoder complained as well.
    HRESULT result() const { return error ? fileResultForErrno(error) : failed ? E_FAIL : S_OK; }
    // After the encoder took one queued part: what of it is in the file.
    void settle(std::uint64_t bytes);
    std::uint64_t flacFramesWritten(std::uint64_t frames);
    void updateFlacLength(std::uint64_t frames);

    // libsndfile reaches the file through these, so that a failed write keeps its errno.
    static sf_count_t fileLength(void* self);
    static sf_count_t seek(sf_count_t offset, int whence, void* self);
    static sf_count_t read(void* data, sf_count_t bytes, void* self);
    static sf_count_t write(const void* data, sf_count_t bytes, void* self);
    static sf_count_t tell(void* self);
    bool writeAll(const void* data, std::size_t bytes)
    {
        return write(data, sf_count_t(bytes), this) == sf_count_t(bytes);
    }
    bool writeAt(const void* data, std::size_t bytes, off_t offset);

    const int fd;
    const int formatType;
    const AudioFileType type;
    const int quality;
    const int channels;
    const int inRate;
    // Computed from inRate in the constructor's initializer list, so it must stay declared after
    // it: members are initialized in declaration order.
    const int outRate;
    SNDFILE* file = nullptr;
    std::unique_ptr<OggOpusEncoder> opus; // instead of file for Opus
    std::unique_ptr<Mp3Encoder> mp3;      // instead of file for MP3
    off_t start = 0;                      // where the file's bytes begin
    bool isOpen() const { return file || opus || mp3; }
    soxr_t resampler = nullptr;
    // PCM bytes accepted by append, counted on the caller's side; it runs ahead of encoded while
    // parts wait in the queue.
    std::uint64_t data = 0;
    // Gets a count of input PCM bytes, not of encoded file bytes. It is called on the encoder
    // thread while encoding goes on and on the caller's thread at the end of finish, and it may be
    // empty.
    const EncodedWriter::Settled settled;
    std::uint64_t encoded = 0; // PCM bytes the encoder took, on its thread
    // FLAC's stream information (its first 42 bytes), read back once written.
    std::string flacStart;
    std::uint64_t flacLength = 0;     // the samples its stream information counts
    std::atomic<int> error = 0;       // the first failed write's errno
    std::atomic<bool> failed = false; // the encoder refused samples for another reason
    std::vector<short> converted, resampled;
    std::thread encoder;
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<std::string> queue;
    // Includes the part being encoded, since it is lowered only after that part is done. Guarded
    // by queueMutex, like queue and closing.
    std::size_t queuedBytes = 0;
    bool closing = false;
};

sf_count_t EncodedWriterImpl::fileLength(void* self)
{
    struct stat st {};
    return ::fstat(static_cast<EncodedWriterImpl*>(self)->fd, &st) == 0 ? sf_count_t(st.st_size) : 0;
}

sf_count_t EncodedWriterImpl::seek(sf_count_t offset, int whence, void* self)
{
    return sf_count_t(::lseek(static_cast<EncodedWriterImpl*>(self)->fd, off_t(offset), whence));
}

sf_count_t EncodedWriterImpl::read(void* data, sf_count_t bytes, void* self)
{
    const ssize_t n = ::read(static_cast<EncodedWriterImpl*>(self)->fd, data, std::size_t(bytes));
    return n < 0 ? 0 : sf_count_t(n);
}

sf_count_t EncodedWriterImpl::write(const void* data, sf_count_t bytes, void* self)
{
    auto* d = static_cast<EncodedWriterImpl*>(self);
    const char* p = static_cast<const char*>(data);
    sf_count_t done = 0;
    // The system may take only part of a write, so the loop goes on from what was taken. Once an
    // error is recorded, nothing more is written, and the short count returned tells the encoder
    // that the write failed.
    while (done < bytes && !d->error) {
        const ssize_t n = ::write(d->fd, p + done, std::size_t(bytes - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            d->error = n < 0 ? errno : ENOSPC;
        else
            done += n;
    }
    return done;
}

// pwrite leaves the file position alone, so a patch near the beginning does not disturb the
// sequential writes that continue at the end.
bool EncodedWriterImpl::writeAt(const void* data, std::size_t bytes, off_t offset)
{
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < bytes && !error) {
        const ssize_t n = ::pwrite(fd, p + done, bytes - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : ENOSPC;
        else
            done += std::size_t(n);
    }
    return done == bytes;
}

sf_count_t EncodedWriterImpl::tell(void* self)
{
    return sf_count_t(::lseek(static_cast<EncodedWriterImpl*>(self)->fd, 0, SEEK_CUR));
}

HRESULT EncodedWriterImpl::open()
{
    if (type == AudioFileType::Opus) {
        opus = std::make_unique<OggOpusEncoder>(
            outRate, channels, inRate, 1000 * audioFileBitrate(type, quality),
            [this](const void* data, std::size_t bytes) { return writeAll(data, bytes); });
        if (!opus->start()) {
            opus.reset();
            return error ? fileResultForErrno(error) : E_FAIL;
        }
    } else if (type == AudioFileType::Mp3) {
        // The MP3 encoder's positioned writes are relative to this offset, so they land correctly
        // even when the descriptor does not stand at 0. A descriptor that cannot seek, such as a
        // pipe, gives -1 and is refused below before anything is written.
        start = ::lseek(fd, 0, SEEK_CUR);
        mp3 = std::make_unique<Mp3Encoder>(
            outRate, channels, audioFileBitrate(type, quality),
            [this](const void* data, std::size_t bytes) { return writeAll(data, bytes); },
            [this](const void* data, std::size_t bytes) { return writeAt(data, bytes, start); });
        if (start < 0 || !mp3->start()) {
            mp3.reset();
            return error ? fileResultForErrno(error) : E_FAIL;
        }
    } else if (HRESULT hr = openSndfile(); Failed(hr)) {
        return hr;
    }
    // Needed only when the file type cannot take the voice's rate, as with a 22050 Hz voice going
    // into Opus at 24000. FLAC and Vorbis keep the input rate and never get a resampler.
    if (outRate != inRate) {
        soxr_error_t e = nullptr;
        const soxr_io_spec_t spec = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
        resampler = soxr_create(inRate, outRate, unsigned(channels), &e, &spec, &q, nullptr);
        if (e)
            return E_OUTOFMEMORY;
    }
    // Started last, since the thread uses the encoder and resampler set up above without a lock.
    encoder = std::thread([this] { encodeQueued(); });
    return result();
}

HRESULT EncodedWriterImpl::openSndfile()
{
    SF_INFO info{};
    info.samplerate = outRate;
    info.channels = channels;
    info.format = sndfileFormat(type);
    if (!sf_format_check(&info))
        return SPERR_UNSUPPORTED_FORMAT;
    // One table serves every writer; the object passed as user data tells the callbacks which
    // descriptor to use.
    static SF_VIRTUAL_IO io{&fileLength, &seek, &read, &write, &tell};
    file = sf_open_virtual(&io, SFM_WRITE, &info, this);
    if (!file)
        return error ? fileResultForErrno(error) : E_FAIL;
    // The compression level has to be set before the first samples are written.
    setQuality();
    return S_OK;
}

void EncodedWriterImpl::encodeQueued()
{
    for (;;) {
        std::string pcm;
        {
            std::unique_lock lock(queueMutex);
            queueChanged.wait(lock, [this] { return !queue.empty() || closing; });
            // An empty queue after the wait means closing is set. Closing alone does not end the
            // loop, so parts queued before stopEncoding are still encoded.
            if (queue.empty())
                return;
            pcm = std::move(queue.front());
            queue.pop_front();
        }
        // After a failure the rest is dropped: the file is lost either way.
        if (Succeeded(result()) && Succeeded(encodePcm(pcm)))
            settle(pcm.size());
        {
            // Lowered for dropped parts too; otherwise an append waiting for room would never wake
            // after a failure.
            std::lock_guard lock(queueMutex);
            queuedBytes -= pcm.size();
        }
        // The same condition serves both directions: append waits on it for room, this thread for
        // work.
        queueChanged.notify_all();
    }
}

void EncodedWriterImpl::stopEncoding()
{
    // Makes a second call harmless, as when the destructor follows finish, and covers a writer
    // whose open failed before the thread began.
    if (!encoder.joinable())
        return;
    {
        std::lock_guard lock(queueMutex);
        // Set under the mutex so that the encoder cannot check its condition, miss the change and
        // then sleep through the notification.
        closing = true;
    }
    queueChanged.notify_all();
    encoder.join();
}

void EncodedWriterImpl::settle(std::uint64_t bytes)
{
    encoded += bytes;
    const std::uint64_t frameBytes =
        std::uint64_t(channels) * std::uint64_t(SpAudioFormat::bitsPerSample(formatType) / 8);
    std::uint64_t inFile = encoded;
    if (opus) {
        // Pages are let out as they fill; at low rates one holds seconds.
        if (!opus->flush())
            failed = true;
    } else if (type == AudioFileType::Flac) {
        // FLAC holds back whole blocks, so only the frames surely written are reported, converted
        // back to input bytes. With 16-bit mono, 4096 frames make 8192 bytes.
        const std::uint64_t frames = flacFramesWritten(encoded / frameBytes);
        updateFlacLength(frames);
        inFile = std::min(encoded, frames * frameBytes);
    }
    if (settled && Succeeded(result()))
        settled(inFile);
}

// libFLAC writes a block once the next one has begun: what was given, less
// up to two blocks. The block size is in the stream information, read back
// once libsndfile has written it.
std::uint64_t EncodedWriterImpl::flacFramesWritten(std::uint64_t frames)
{
    // pread does not move the position libsndfile writes at. Until the marker and a first metadata
    // block of type 0 can be read, the result is 0 and the next part tries again; the mask removes
    // the flag for the last metadata block.
    if (flacStart.empty()) {
        std::string start(42, '\0');
        if (::pread(fd, start.data(), start.size(), 0) != ssize_t(start.size()) ||
            start.compare(0, 4, "fLaC") != 0 || (start[4] & 0x7f) != 0)
            return 0;
        flacStart = std::move(start);
    }
    const std::uint64_t block = std::uint64_t(std::uint8_t(flacStart[10]) << 8 | std::uint8_t(flacStart[11]));
    // With a block of 4096 and 10000 frames given, 5904 remain after taking one block off, which
    // holds one whole block: 4096 frames count as written. Up to one block given counts as none.
    return block && frames > block ? (frames - block) / block * block : 0;
}

// The stream information counts the samples only when the encoder finishes;
// a file whose reading was killed would show no length. It is kept at what
// the file surely holds, so players show that length and play to it.
void EncodedWriterImpl::updateFlacLength(std::uint64_t frames)
{
    if (frames == 0 || frames == flacLength)
        return;
    flacLength = frames;
    // 36 bits at byte 21, behind four bits of the sample size.
    unsigned char length[5];
    // The upper half of this byte belongs to the sample size and is kept; the lower half takes the
    // top four bits of the count. The other 32 bits follow, highest byte first, so 4096 frames end
    // in 00 00 10 00.
    length[0] = std::uint8_t((std::uint8_t(flacStart[21]) & 0xf0) | ((frames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        length[1 + i] = std::uint8_t(frames >> (24 - 8 * i));
    if (::pwrite(fd, length, sizeof length, 21) != ssize_t(sizeof length))
        error = errno ? errno : ENOSPC;
}

// Each part must hold whole frames: an odd byte or an incomplete frame at its end is dropped, not
// carried over to the next part. In 8-bit input 0 becomes -32768, 128 becomes 0 and 255 becomes
// 32512; 16-bit input is read low byte first whatever the host's byte order.
HRESULT EncodedWriterImpl::encodePcm(const std::string& pcm)
{
    const bool eightBit = SpAudioFormat::bitsPerSample(formatType) == 8;
    const std::size_t samples = eightBit ? pcm.size() : pcm.size() / 2;
    converted.resize(samples);
    const auto* in = reinterpret_cast<const unsigned char*>(pcm.data());
    for (std::size_t i = 0; i < samples; ++i)
        converted[i] = eightBit ? short((int(in[i]) - 128) * 256) // unsigned 8-bit goes as 16-bit
                                : short(std::uint16_t(in[2 * i] | (in[2 * i + 1] << 8)));
    return resampleAndEncode(converted.data(), samples / std::size_t(channels));
}

// Vorbis's levels run from 0 (best) to 1 (smallest); FLAC is lossless.
void EncodedWriterImpl::setQuality()
{
    if (type != AudioFileType::Vorbis)
        return;
    static constexpr double kVorbis[] = {0.95, 0.9, 0.8, 0.7, 0.5};
    // Quality 3 picks 0.8. Values out of range are clamped first, so 0 gives 0.95 and 9 gives 0.5
    // instead of reading outside the table.
    double level = kVorbis[std::clamp(quality, kMinAudioQuality, kMaxAudioQuality) - kMinAudioQuality];
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
}

HRESULT EncodedWriterImpl::encode(const short* frames, std::size_t count)
{
    if (opus || mp3) {
        // The resampler may yield no frames for a short part; that is no failure, so the encoder
        // is not called.
        if (count && !(opus ? opus->encode(frames, count) : mp3->encode(frames, count)))
            failed = true;
        return result();
    }
    // 10000 frames go out as 4096, 4096 and 1808.
    for (std::size_t at = 0; at < count && !error; at += kChunkFrames) {
        const sf_count_t n = sf_count_t(std::min(kChunkFrames, count - at));
        if (sf_writef_short(file, frames + at * std::size_t(channels), n) != n)
            failed = true;
    }
    return result();
}

HRESULT EncodedWriterImpl::resampleAndEncode(const short* frames, std::size_t count)
{
    if (!resampler)
        return encode(frames, count);
    // count 0 with no frames flushes what the resampler holds back.
    const std::size_t room = std::size_t(double(count) * outRate / inRate) + 1024;
    // 2205 frames from 22050 to 24000 Hz need 2400, plus 1024 to spare. When flushing, count is 0
    // and the spare room is all there is, which is why the loop runs until nothing more comes out.
    resampled.resize(room * std::size_t(channels));
    for (;;) {
        std::size_t used = 0, made = 0;
        if (soxr_process(resampler, frames, count, &used, resampled.data(), room, &made))
            return E_FAIL;
        const HRESULT hr = encode(resampled.data(), made);
        if (Failed(hr))
            return hr;
        if (frames) {
            frames += used * std::size_t(channels);
            count -= used;
        }
        // With input, the loop ends once all is taken, or when a round neither takes nor yields
        // anything, which would otherwise repeat forever. Output still held back then comes with
        // the next part or the final flush.
        if ((frames && (count == 0 || (used == 0 && made == 0))) || (!frames && made == 0))
            return S_OK;
    }
}

EncodedWriter::EncodedWriter(int fd, int formatType, AudioFileType type, int quality, Settled settled)
    : d(std::make_unique<EncodedWriterImpl>(fd, formatType, type, quality, std::move(settled)))
{
}

// Defined here because the unique_ptr needs the complete EncodedWriterImpl to destroy it.
EncodedWriter::~EncodedWriter() = default;

int EncodedWriter::fileRate(AudioFileType type, int samplesPerSec)
{
    if (type == AudioFileType::Opus)
        return atOrAbove(kOpusRates, samplesPerSec);
    if (type == AudioFileType::Mp3)
        return atOrAbove(kMp3Rates, samplesPerSec);
    return samplesPerSec;
}

// To be called once, before append: a second call would assign over a running encoder thread,
// which ends the program.
HRESULT EncodedWriter::start()
{
    return d->open();
}

HRESULT EncodedWriter::append(const void* data, std::size_t bytes)
{
    if (!d->isOpen())
        return E_FAIL;
    // Encoding happens later on the other thread, so a failure shows up in a later append or in
    // finish, not in the call that supplied the samples.
    if (Failed(d->result()))
        return d->result();
    {
        std::unique_lock lock(d->queueMutex);
        // Blocks the caller while the encoder is behind. The check comes before the part is added,
        // so one part may take the queue past the limit, and a part larger than the limit cannot
        // wait forever.
        d->queueChanged.wait(lock, [this] { return d->queuedBytes < kMaxQueuedBytes; });
        d->queue.emplace_back(static_cast<const char*>(data), bytes);
        d->queuedBytes += bytes;
    }
    d->queueChanged.notify_all();
    d->data += bytes;
    return S_OK;
}

// The order matters: the queue is emptied and the thread joined, then the resampler's remainder
// goes to the encoder, and only then is the encoder finished. A second call finds nothing open and
// just returns the result, without reporting to settled again.
HRESULT EncodedWriter::finish()
{
    d->stopEncoding();
    if (!d->isOpen())
        return d->result();
    HRESULT hr = d->result();
    if (Succeeded(hr))
        hr = d->resampleAndEncode(nullptr, 0);
    if (d->opus && Succeeded(hr) && !d->opus->finish())
        d->failed = true;
    d->opus.reset();
    if (d->mp3 && Succeeded(hr) && !d->mp3->finish())
        d->failed = true;
    // Released after a failure as well, so that isOpen turns false and a later append is refused.
    d->mp3.reset();
    // Closing still writes what libsndfile holds back, and that can fail like any other write;
    // hence the result is read again afterwards.
    if (d->file)
        sf_close(d->file);
    d->file = nullptr;
    hr = Failed(hr) ? hr : d->result();
    // Only now does the full input count as settled, including what the encoders had held back
    // until they finished.
    if (Succeeded(hr) && d->settled)
        d->settled(d->data);
    return hr;
}

// The PCM accepted so far, not the size of the encoded file.
std::uint64_t EncodedWriter::dataBytes() const
{
    return d->data;
}
