// Writes a large progressive JPEG (4:2:0, libjpeg's own progression) for the cancel benchmark:
// a gradient with a little pattern, so that decoding it costs what a photograph of its size costs
// in the inverse DCT, upsampling and colour conversion, while the file stays small.
//   make_large_jpeg SIDE FILE

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIDE FILE\n", argv[0]);
        return 2;
    }
    const int side = std::atoi(argv[1]);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (side <= 0 || !out) {
        std::perror(argv[2]);
        return 1;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);   // a failure ends the program with libjpeg's message
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(side);
    cinfo.image_height = JDIMENSION(side);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(side) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned y = cinfo.next_scanline;
        for (int x = 0; x < side; ++x) {
            row[3 * std::size_t(x)] = JSAMPLE(x * 255 / side);
            row[3 * std::size_t(x) + 1] = JSAMPLE(y * 255 / unsigned(side));
            row[3 * std::size_t(x) + 2] = JSAMPLE(((x >> 3) ^ (y >> 3)) & 1 ? 200 : 40);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0 ? 0 : 1;
}
