// JPEG through libjpeg(-turbo): baseline and progressive, grey and colour, with the library's
// default decoding (accurate integer transform, smooth upsampling), written straight into the
// decoded picture's layout. libjpeg hands back what it has of a picture cut short or damaged,
// with a warning: every warning about the picture's data ends the read as an error here.

#include "LibraryRun.h"
#include "PictureFormat.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace dizerivuz {

namespace {

// The error manager first, so that libjpeg's pointer to it is a pointer to the whole.
struct TJpegRun {
    jpeg_error_mgr Errors;
    jpeg_source_mgr Source;
    jpeg_progress_mgr Monitor;
    std::jmp_buf Jump;
    TLibraryRun Run;
    const TDecodeProgress *Progress = nullptr;
    // What the progress threw, kept until libjpeg has been left.
    std::exception_ptr Stopped;
};

TJpegRun &RunOf(j_common_ptr info) {
    return *reinterpret_cast<TJpegRun *>(info->err);
}

TPictureProblem ProblemOf(int code) {
    switch (code) {
    case JERR_OUT_OF_MEMORY:
        return TPictureProblem::OutOfMemory;
    case JERR_BAD_PRECISION:
    case JERR_NOT_COMPILED:
    case JERR_CONVERSION_NOTIMPL:
        return TPictureProblem::Unsupported;
    default:
        return TPictureProblem::Damaged;
    }
}

[[noreturn]] void Stop(j_common_ptr info, TPictureProblem problem) {
    TJpegRun &run = RunOf(info);
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    run.Run.Fail(problem, message);
    std::longjmp(run.Jump, 1);
}

void OnError(j_common_ptr info) {
    Stop(info, ProblemOf(info->err->msg_code));
}

// Warnings that say nothing about the pixels: an unknown JFIF version or Adobe transform, a
// damaged colour profile, and stray bytes after the last scan, which every decoder skips.
bool Harmless(const jpeg_error_mgr &errors) {
    switch (errors.msg_code) {
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
        return true;
    case JWRN_EXTRANEOUS_DATA:
        return errors.msg_parm.i[1] == JPEG_EOI;
    default:
        return false;
    }
}

// Level -1 is a warning, the rest are traces.
void OnMessage(j_common_ptr info, int level) {
    if (level != -1 || Harmless(*info->err))
        return;
    Stop(info, info->err->msg_code == JWRN_JPEG_EOF ? TPictureProblem::CutShort
                                                    : TPictureProblem::Damaged);
}

// Called by libjpeg as it works through its passes over the picture.
void OnProgress(j_common_ptr info) {
    TJpegRun &run = RunOf(info);
    const jpeg_progress_mgr &monitor = run.Monitor;
    const double pass =
        monitor.pass_limit > 0 ? static_cast<double>(monitor.pass_counter) / monitor.pass_limit : 0;
    try {
        (*run.Progress)((monitor.completed_passes + pass) / std::max(monitor.total_passes, 1));
    } catch (...) {
        run.Stopped = std::current_exception();
    }
    if (run.Stopped)
        std::longjmp(run.Jump, 1);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Called only when the bytes have all been read: the file (or its first bytes) ends here.
boolean FillInput(j_decompress_ptr info) {
    TJpegRun &run = RunOf(reinterpret_cast<j_common_ptr>(info));
    run.Run.RanOut();
    std::longjmp(run.Jump, 1);
}

void SkipInput(j_decompress_ptr info, long n) {
    jpeg_source_mgr &source = *info->src;
    if (n <= 0)
        return;
    if (static_cast<std::size_t>(n) > source.bytes_in_buffer)
        FillInput(info);
    source.next_input_byte += n;
    source.bytes_in_buffer -= static_cast<std::size_t>(n);
}

// One read of the file by libjpeg. The steps that may jump back hold no object with a destructor.
class TJpegReader {
public:
    TJpegReader(const unsigned char *data, std::size_t size, bool whole) {
        State.Run.Data = data;
        State.Run.Size = size;
        State.Run.Whole = whole;
        Info.err = jpeg_std_error(&State.Errors);
        State.Errors.error_exit = OnError;
        State.Errors.emit_message = OnMessage;
        State.Source.init_source = InitSource;
        State.Source.fill_input_buffer = FillInput;
        State.Source.skip_input_data = SkipInput;
        State.Source.resync_to_restart = jpeg_resync_to_restart;
        State.Source.term_source = TermSource;
        State.Source.next_input_byte = data;
        State.Source.bytes_in_buffer = size;
    }
    ~TJpegReader() {
        if (Created)
            jpeg_destroy_decompress(&Info);
    }
    TJpegReader(const TJpegReader &) = delete;
    TJpegReader &operator=(const TJpegReader &) = delete;

    // Everything up to the first scan's pixels.
    bool ReadHeader() {
        if (setjmp(State.Jump))
            return false;
        jpeg_create_decompress(&Info);
        Created = true;
        Info.src = &State.Source;
        jpeg_read_header(&Info, TRUE);
        return true;
    }

    TPictureHeader Header() const {
        TPictureHeader header;
        header.Width = static_cast<std::int32_t>(Info.image_width);
        header.Height = static_cast<std::int32_t>(Info.image_height);
        // A progressive picture keeps every coefficient until its last scan; any picture keeps
        // some rows of blocks for each component.
        std::uint64_t blocks = 0, rows = 0;
        for (int c = 0; c < Info.num_components; ++c) {
            const jpeg_component_info &component = Info.comp_info[c];
            const std::uint64_t across = component.width_in_blocks + component.h_samp_factor;
            const std::uint64_t down = component.height_in_blocks + component.v_samp_factor;
            blocks += across * down;
            rows += across * 8 * 8 * 4;
        }
        header.Scratch = (Info.progressive_mode ? blocks * DCTSIZE2 * sizeof(JCOEF) : 0) +
                         rows * sizeof(JSAMPLE) + static_cast<std::uint64_t>(header.Width) * 16;
        return header;
    }

    bool ColorsRead() const {
        return Info.jpeg_color_space == JCS_GRAYSCALE || Info.jpeg_color_space == JCS_YCbCr ||
               Info.jpeg_color_space == JCS_RGB;
    }

    // The pixels into rows of Format_RGB32, and the rest of the file to its end, telling progress
    // as libjpeg goes. False on an error, or when the progress threw (kept in State.Stopped).
    bool ReadImage(JSAMPARRAY rows, int height, const TDecodeProgress &progress) {
        if (setjmp(State.Jump))
            return false;
        State.Progress = &progress;
        State.Monitor.progress_monitor = OnProgress;
        Info.progress = &State.Monitor;
        Info.out_color_space =
            std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        jpeg_start_decompress(&Info);
        if (Info.output_components != 4 || static_cast<int>(Info.output_height) != height) {
            State.Run.Fail(TPictureProblem::Damaged,
                           "the rows do not come out in the decoded picture's layout");
            return false;
        }
        while (static_cast<int>(Info.output_scanline) < height)
            jpeg_read_scanlines(&Info, rows + Info.output_scanline,
                                static_cast<JDIMENSION>(height) - Info.output_scanline);
        jpeg_finish_decompress(&Info);
        return true;
    }

    TJpegRun State;

private:
    jpeg_decompress_struct Info{};
    bool Created = false;
};

// Where the end-of-image marker ends, followed marker by marker as the bytes arrive: segments by
// their lengths, the coded data of a scan to the next marker that is neither a stuffed zero nor
// a restart. Stray bytes between markers are stepped over, as decoders do.
struct TJpegEnd {
    std::uint64_t Pos = 2;
    bool InScan = false;

    std::optional<std::uint64_t> operator()(const unsigned char *data, std::size_t size) {
        for (;;) {
            while (InScan) {
                if (Pos + 2 > size)
                    return std::nullopt;
                const unsigned char next = data[Pos + 1];
                if (data[Pos] != 0xFF || next == 0xFF)
                    ++Pos;
                else if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                    Pos += 2;
                else
                    InScan = false;
            }
            if (Pos + 2 > size)
                return std::nullopt;
            const unsigned char code = data[Pos + 1];
            if (data[Pos] != 0xFF || code == 0xFF) {
                ++Pos;
                continue;
            }
            if (code == 0xD9)
                return Pos + 2;
            // Markers without a segment.
            if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
                Pos += 2;
                continue;
            }
            if (Pos + 4 > size)
                return std::nullopt;
            Pos += 2 + (std::uint64_t{data[Pos + 2]} << 8 | data[Pos + 3]);
            InScan = code == 0xDA;
        }
    }
};

class TJpegFormat final : public TPictureFormat {
public:
    const char *Name() const override { return "JPEG"; }

    bool Recognises(const unsigned char *data, std::size_t size) const override {
        return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    }

    std::optional<TPictureHeader> ReadHeader(const unsigned char *data, std::size_t size,
                                             std::uint64_t fileSize) const override {
        TJpegReader reader(data, size, size == fileSize);
        if (reader.ReadHeader())
            return Checked(reader);
        if (reader.State.Run.WantedMore)
            return std::nullopt;
        reader.State.Run.Throw("libjpeg");
    }

    TPictureReach Reach(const unsigned char *, std::size_t, std::uint64_t) const override {
        return TJpegEnd{};
    }

    TPictureHeader CheckFile(const unsigned char *data, std::size_t size) const override {
        TJpegReader reader(data, size, true);
        if (!reader.ReadHeader())
            reader.State.Run.Throw("libjpeg");
        return Checked(reader);
    }

    void Decode(const unsigned char *data, std::size_t size, QImage &picture,
                const TDecodeProgress &progress) const override {
        std::vector<JSAMPROW> rows(static_cast<std::size_t>(picture.height()));
        for (int y = 0; y < picture.height(); ++y)
            rows[static_cast<std::size_t>(y)] = picture.scanLine(y);
        TJpegReader reader(data, size, true);
        if (reader.ReadHeader() && reader.ReadImage(rows.data(), picture.height(), progress))
            return;
        if (reader.State.Stopped)
            std::rethrow_exception(reader.State.Stopped);
        reader.State.Run.Throw("libjpeg");
    }

private:
    static TPictureHeader Checked(const TJpegReader &reader) {
        if (!reader.ColorsRead())
            throw TBitmapError("a CMYK or YCCK JPEG picture, which this program does not read",
                               TPictureProblem::Unsupported);
        TPictureHeader header = reader.Header();
        header.Scratch += static_cast<std::uint64_t>(header.Height) * sizeof(JSAMPROW);
        return header;
    }
};

} // namespace

const TPictureFormat &JpegFormat() {
    static const TJpegFormat format;
    return format;
}

} // namespace dizerivuz
