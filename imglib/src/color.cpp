// Colour models: packing of pixel values and integer conversions between RGB
// and YIQ, YUV and HSV, with coefficients in thousandths.
#include "imglib.h"
#include "coefficients.h"
#include "sizes.h"

using imgint::Weights;
using imgint::wrapAdd;
using imgint::wrapMul;
using imgint::wrapSub;

namespace {

// The weighted sum of three components before it is scaled down, in wrapping
// 32-bit arithmetic so that out-of-range arguments stay defined.
int32_t weightedSum(const Weights &w, int32_t a, int32_t b, int32_t c)
{
    // With channels in 0..255 no step here comes near the 32-bit limit, so the wrapping only
    // matters for arguments far outside that range.
    return wrapAdd(wrapAdd(wrapMul(a, w.first), wrapMul(b, w.second)), wrapMul(c, w.third));
}

// The weighted sum scaled down, truncating toward zero: a component of the
// plain conversions, not limited to a byte.
int weighted(const Weights &w, int32_t a, int32_t b, int32_t c)
{
    // Dividing only after the three products are added keeps their fractions: 1, 1, 1 with the Y
    // weights gives 1000 / 1000 = 1, where scaling each product first would give 0.
    return weightedSum(w, a, b, c) / imgint::WEIGHT_SCALE;
}

// A channel of the composers (yiq2pix, yuv2pix): 0 for a sum of at most 999
// (negative sums included), else the quotient limited to 255.
int composedChannel(int32_t sum)
{
    if (sum < imgint::WEIGHT_SCALE) {
        return 0;
    }
    int v = sum / imgint::WEIGHT_SCALE;
    return v > 255 ? 255 : v;
}

// The chroma components of the unsigned variants (ui, uq, uu, uv) are kept
// offset by this.
constexpr int32_t CHROMA_OFFSET = 128;

int clampByte(int v) { return v <= 0 ? 0 : (v > 255 ? 255 : v); }

// Each channel must already be in 0..255, because nothing is masked here: a blue of 256 would
// carry into green.
int packClamped(int r, int g, int b) { return r * 65536 + g * 256 + b; }

// One-entry caches of the last conversion each way; the field names follow the
// library's documentation of them.
struct HsvCache {
    // The key in toHsv but the result in fromHsv; the three fields below take the opposite roles.
    int _pix;
    int _h;
    int _s;
    int _v;
};

// All zeros is already a correct entry in both caches, since black converts to hue, saturation and
// value 0 and back, so no separate "empty" flag is needed.
HsvCache toHsv = {0, 0, 0, 0};
HsvCache fromHsv = {0, 0, 0, 0};

void pix2hsv(int p, int *h, int *s, int *v)
{
    // The whole int is compared, so pixels that differ only above bit 23 miss the cache, yet
    // convert to the same result.
    if (p == toHsv._pix) {
        *h = toHsv._h;
        *s = toHsv._s;
        *v = toHsv._v;
        return;
    }
    int r = pix2r(p);
    int g = pix2g(p);
    int b = pix2b(p);
    int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    int min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    int d = max - min;
    int hue = 0;
    // Grays have no hue and keep 0; the test also prevents a division by zero below.
    if (d != 0) {
        if (r == max) {
            // Multiplying before dividing keeps whole degrees. For 255, 0, 128 this is 60 * -128 /
            // 255 = -30, which becomes 330 below. Only this branch can go negative, as the other
            // two start from 120 and 240 and move by at most 60.
            hue = 60 * (g - b) / d;
        } else if (g == max) {
            hue = 60 * (b - r) / d + 120;
        } else {
            hue = 60 * (r - g) / d + 240;
        }
        if (hue < 0) {
            hue += 360;
        }
    }
    // Saturation runs over 0..255, and black is given 0 because max would be the divisor: 200,
    // 100, 100 gives 255 * 100 / 200 = 127.
    toHsv = {p, hue, max == 0 ? 0 : 255 * d / max, max};
    *h = toHsv._h;
    *s = toHsv._s;
    *v = toHsv._v;
}

}  // namespace

// The unsigned cast keeps the shift free of sign bits, and the mask drops whatever lies above the
// red byte.
int pix2r(int p) { return static_cast<int>((static_cast<uint32_t>(p) >> 16) & 0xFF); }
int pix2g(int p) { return static_cast<int>((static_cast<uint32_t>(p) >> 8) & 0xFF); }
int pix2b(int p) { return static_cast<int>(static_cast<uint32_t>(p) & 0xFF); }

int rgb2pix(int r, int g, int b) { return packClamped(clampByte(r), clampByte(g), clampByte(b)); }

int rgb2y(int r, int g, int b) { return weighted(imgint::RGB_TO_Y, r, g, b); }
int rgb2i(int r, int g, int b) { return weighted(imgint::RGB_TO_I, r, g, b); }
int rgb2q(int r, int g, int b) { return weighted(imgint::RGB_TO_Q, r, g, b); }
int pix2y(int p) { return rgb2y(pix2r(p), pix2g(p), pix2b(p)); }
int pix2i(int p) { return rgb2i(pix2r(p), pix2g(p), pix2b(p)); }
int pix2q(int p) { return rgb2q(pix2r(p), pix2g(p), pix2b(p)); }

int yiq2r(int y, int i, int q) { return weighted(imgint::YIQ_TO_R, y, i, q); }
int yiq2g(int y, int i, int q) { return weighted(imgint::YIQ_TO_G, y, i, q); }
int yiq2b(int y, int i, int q) { return weighted(imgint::YIQ_TO_B, y, i, q); }

int yiq2pix(int y, int i, int q)
{
    // The channels take the unscaled sums, as composedChannel does the division itself. For 255,
    // 100, 0 the sums 350600, 227800 and 144500 give 255, 227 and 144.
    return packClamped(composedChannel(weightedSum(imgint::YIQ_TO_R, y, i, q)),
                       composedChannel(weightedSum(imgint::YIQ_TO_G, y, i, q)),
                       composedChannel(weightedSum(imgint::YIQ_TO_B, y, i, q)));
}

int rgb2ui(int r, int g, int b) { return wrapAdd(rgb2i(r, g, b), CHROMA_OFFSET); }
int rgb2uq(int r, int g, int b) { return wrapAdd(rgb2q(r, g, b), CHROMA_OFFSET); }
// The result is not confined to a byte: 0xFF0000 gives 151 + 128 = 279, and 0x00FFFF gives -151 +
// 128 = -23.
int pix2ui(int p) { return pix2i(p) + CHROMA_OFFSET; }
int pix2uq(int p) { return pix2q(p) + CHROMA_OFFSET; }

// The subtraction wraps because a caller may pass a value so low that taking 128 away would
// overflow.
int uyiq2r(int y, int ui, int uq) { return yiq2r(y, wrapSub(ui, CHROMA_OFFSET), wrapSub(uq, CHROMA_OFFSET)); }
int uyiq2g(int y, int ui, int uq) { return yiq2g(y, wrapSub(ui, CHROMA_OFFSET), wrapSub(uq, CHROMA_OFFSET)); }
int uyiq2b(int y, int ui, int uq) { return yiq2b(y, wrapSub(ui, CHROMA_OFFSET), wrapSub(uq, CHROMA_OFFSET)); }
int uyiq2pix(int y, int ui, int uq)
{
    return yiq2pix(y, wrapSub(ui, CHROMA_OFFSET), wrapSub(uq, CHROMA_OFFSET));
}

int rgb2u(int r, int g, int b) { return weighted(imgint::RGB_TO_U, r, g, b); }
int rgb2v(int r, int g, int b) { return weighted(imgint::RGB_TO_V, r, g, b); }
int pix2u(int p) { return rgb2u(pix2r(p), pix2g(p), pix2b(p)); }
int pix2v(int p) { return rgb2v(pix2r(p), pix2g(p), pix2b(p)); }

// U has weight 0 in red, as V has in blue, so the unused parameter stays unnamed and 0 is passed
// in its place.
int yuv2r(int y, int, int v) { return weighted(imgint::YUV_TO_R, y, 0, v); }
int yuv2g(int y, int u, int v) { return weighted(imgint::YUV_TO_G, y, u, v); }
int yuv2b(int y, int u, int) { return weighted(imgint::YUV_TO_B, y, u, 0); }

int yuv2pix(int y, int u, int v)
{
    return packClamped(composedChannel(weightedSum(imgint::YUV_TO_R, y, 0, v)),
                       composedChannel(weightedSum(imgint::YUV_TO_G, y, u, v)),
                       composedChannel(weightedSum(imgint::YUV_TO_B, y, u, 0)));
}

int rgb2uu(int r, int g, int b) { return wrapAdd(rgb2u(r, g, b), CHROMA_OFFSET); }
int rgb2uv(int r, int g, int b) { return wrapAdd(rgb2v(r, g, b), CHROMA_OFFSET); }
int pix2uu(int p) { return pix2u(p) + CHROMA_OFFSET; }
int pix2uv(int p) { return pix2v(p) + CHROMA_OFFSET; }

int uyuv2r(int y, int uu, int uv) { return yuv2r(y, wrapSub(uu, CHROMA_OFFSET), wrapSub(uv, CHROMA_OFFSET)); }
int uyuv2g(int y, int uu, int uv) { return yuv2g(y, wrapSub(uu, CHROMA_OFFSET), wrapSub(uv, CHROMA_OFFSET)); }
int uyuv2b(int y, int uu, int uv) { return yuv2b(y, wrapSub(uu, CHROMA_OFFSET), wrapSub(uv, CHROMA_OFFSET)); }
int uyuv2pix(int y, int uu, int uv)
{
    return yuv2pix(y, wrapSub(uu, CHROMA_OFFSET), wrapSub(uv, CHROMA_OFFSET));
}

int pix2hsv_h(int p)
{
    int h, s, v;
    // Asking for hue, saturation and value of one pixel in turn converts it once; the later calls
    // are answered from toHsv.
    pix2hsv(p, &h, &s, &v);
    return h;
}

int pix2hsv_s(int p)
{
    int h, s, v;
    pix2hsv(p, &h, &s, &v);
    return s;
}

int pix2hsv_v(int p)
{
    int h, s, v;
    pix2hsv(p, &h, &s, &v);
    return v;
}

// Going through rgb2pix limits each channel to 0..255 first, so a red of 300 counts as 255.
int rgb2hsv_h(int r, int g, int b) { return pix2hsv_h(rgb2pix(r, g, b)); }
int rgb2hsv_s(int r, int g, int b) { return pix2hsv_s(rgb2pix(r, g, b)); }
int rgb2hsv_v(int r, int g, int b) { return pix2hsv_v(rgb2pix(r, g, b)); }

int hsv2pix(int h, int s, int v)
{
    // Hues outside 0..359 have no sector of their own: reduce them first.
    h %= 360;
    // The remainder keeps the sign of h: -30 stays -30 and becomes 330 here.
    if (h < 0) {
        h += 360;
    }
    // Comparing after the reduction lets hues 30 and 390 share an entry.
    if (h == fromHsv._h && s == fromHsv._s && v == fromHsv._v) {
        return fromHsv._pix;
    }
    // The sector i is 0..5 and f, the position within it, 0..59.
    int i = h / 60;
    int f = h - 60 * i;
    int32_t sv = wrapMul(s, v);
    int p = wrapSub(v, sv / 255);
    // This is the part of the drop from v to p reached at f; at f = 60 it would equal sv / 255,
    // the whole drop. For 30, 255, 200: sv = 51000, p = 0, w = 30 * 51000 / 15300 = 100, so q and
    // t are both 100 and the colour is 200, 100, 0.
    int w = wrapMul(f, sv) / 15300;
    int q = wrapSub(v, w);
    int t = wrapAdd(p, w);
    int r = 0, g = 0, b = 0;
    // In each sector one channel holds v, one holds p and the third moves between them, rising as
    // t in even sectors and falling as q in odd ones.
    switch (i) {
    case 0:
        r = v;
        g = t;
        b = p;
        break;
    case 1:
        r = q;
        g = v;
        b = p;
        break;
    case 2:
        r = p;
        g = v;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = v;
        break;
    case 4:
        r = t;
        g = p;
        b = v;
        break;
    // Only sector 5, hues 300..359, arrives here.
    default:
        r = v;
        g = p;
        b = q;
        break;
    }
    // rgb2pix limits channels that a saturation or value outside 0..255 pushed out of range. The
    // key holds the reduced hue, matching the comparison above.
    fromHsv = {rgb2pix(r, g, b), h, s, v};
    return fromHsv._pix;
}

int hsv2r(int h, int s, int v) { return pix2r(hsv2pix(h, s, v)); }
int hsv2g(int h, int s, int v) { return pix2g(hsv2pix(h, s, v)); }
int hsv2b(int h, int s, int v) { return pix2b(hsv2pix(h, s, v)); }
