// Numbers, records and result codes of the graphics stand-in. The numeric values are the documented
// Direct3D 8 values, because render-state, format and vertex-format numbers reach data files.
#pragma once

#include <cstdint>

using GpuResult = int32_t;

// Takes the code unsigned so that documented hex values with the top bit set can be written as
// they are; the cast keeps the 32 bits, so 0x8876086C becomes -2005530516.
constexpr GpuResult gpu_result(uint32_t v) {
  return static_cast<GpuResult>(v);
}

// Result codes.
constexpr GpuResult D3D_OK = 0;
constexpr GpuResult E_FAIL = gpu_result(0x80004005);
constexpr GpuResult E_OUTOFMEMORY = gpu_result(0x8007000E);
// The Direct3D codes share the high word 0x8876: the top bit marks failure, the rest is the
// facility. The low word is the error number, here 0x0818 = 2072.
constexpr GpuResult D3DERR_WRONGTEXTUREFORMAT = gpu_result(0x88760818);
constexpr GpuResult D3DERR_UNSUPPORTEDCOLOROPERATION = gpu_result(0x88760819);
constexpr GpuResult D3DERR_CONFLICTINGRENDERSTATE = gpu_result(0x88760821);
constexpr GpuResult D3DERR_DRIVERINTERNALERROR = gpu_result(0x88760827);
constexpr GpuResult D3DERR_OUTOFVIDEOMEMORY = gpu_result(0x8876017C);
constexpr GpuResult D3DERR_NOTFOUND = gpu_result(0x88760866);
constexpr GpuResult D3DERR_MOREDATA = gpu_result(0x88760867);
// In Direct3D a lost device cannot be reset yet, while DEVICENOTRESET means that it can be reset
// now, so callers must tell the two apart.
constexpr GpuResult D3DERR_DEVICELOST = gpu_result(0x88760868);
constexpr GpuResult D3DERR_DEVICENOTRESET = gpu_result(0x88760869);
constexpr GpuResult D3DERR_NOTAVAILABLE = gpu_result(0x8876086A);
constexpr GpuResult D3DERR_INVALIDDEVICE = gpu_result(0x8876086B);
constexpr GpuResult D3DERR_INVALIDCALL = gpu_result(0x8876086C);

// Tests the sign bit alone, so D3D_OK and any positive code count as success.
inline bool gpu_failed(GpuResult r) {
  return r < 0;
}

// Pixel, depth and index formats (D3DFORMAT).
enum : uint32_t {
  D3DFMT_UNKNOWN = 0,
  // Names list the channels from the highest bits down with their widths, X marking unused bits:
  // an A8R8G8B8 pixel reads 0xAARRGGBB as a 32-bit number.
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_R3G3B2 = 27,
  D3DFMT_A8 = 28,
  D3DFMT_A8R3G3B2 = 29,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_A8P8 = 40,
  D3DFMT_P8 = 41,
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_A4L4 = 52,
  D3DFMT_V8U8 = 60,
  D3DFMT_L6V5U5 = 61,
  D3DFMT_X8L8V8U8 = 62,
  D3DFMT_Q8W8V8U8 = 63,
  D3DFMT_V16U16 = 64,
  D3DFMT_W11V11U10 = 65,
  // Differs from D3DFMT_D16 (80) in that Direct3D lets the CPU lock a surface of this format.
  D3DFMT_D16_LOCKABLE = 70,
  D3DFMT_D32 = 71,
  D3DFMT_D15S1 = 73,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  D3DFMT_D16 = 80,
  D3DFMT_VERTEXDATA = 100,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  // The compressed formats are four-character codes stored low byte first: 0x44 'D', 0x58 'X',
  // 0x54 'T', 0x31 '1'.
  D3DFMT_DXT1 = 0x31545844,
  D3DFMT_DXT2 = 0x32545844,
  D3DFMT_DXT3 = 0x33545844,
  D3DFMT_DXT4 = 0x34545844,
  D3DFMT_DXT5 = 0x35545844,
};

// Render states (D3DRENDERSTATETYPE).
enum : uint32_t {
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_LASTPIXEL = 16,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_ZVISIBLE = 30,
  D3DRS_FOGCOLOR = 34,
  D3DRS_FOGTABLEMODE = 35,
  // Direct3D passes every render-state value as 32 bits; float states such as this one carry the
  // bit pattern of the float, so 1.0f travels as 0x3F800000, not as 1.
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  D3DRS_FOGDENSITY = 38,
  D3DRS_EDGEANTIALIAS = 40,
  D3DRS_ZBIAS = 47,
  D3DRS_RANGEFOGENABLE = 48,
  D3DRS_STENCILENABLE = 52,
  D3DRS_STENCILFAIL = 53,
  D3DRS_STENCILZFAIL = 54,
  D3DRS_STENCILPASS = 55,
  D3DRS_STENCILFUNC = 56,
  D3DRS_STENCILREF = 57,
  D3DRS_STENCILMASK = 58,
  D3DRS_STENCILWRITEMASK = 59,
  D3DRS_TEXTUREFACTOR = 60,
  // First of eight consecutive states, one per texture coordinate set: set 7 is 135, just below
  // D3DRS_CLIPPING.
  D3DRS_WRAP0 = 128,
  D3DRS_CLIPPING = 136,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_FOGVERTEXMODE = 140,
  D3DRS_COLORVERTEX = 141,
  D3DRS_LOCALVIEWER = 142,
  D3DRS_NORMALIZENORMALS = 143,
  D3DRS_DIFFUSEMATERIALSOURCE = 145,
  D3DRS_SPECULARMATERIALSOURCE = 146,
  D3DRS_AMBIENTMATERIALSOURCE = 147,
  D3DRS_EMISSIVEMATERIALSOURCE = 148,
  D3DRS_VERTEXBLEND = 151,
  D3DRS_CLIPPLANEENABLE = 152,
  D3DRS_SOFTWAREVERTEXPROCESSING = 153,
  D3DRS_POINTSIZE = 154,
  D3DRS_POINTSIZE_MIN = 155,
  D3DRS_POINTSPRITEENABLE = 156,
  D3DRS_POINTSCALEENABLE = 157,
  D3DRS_POINTSCALE_A = 158,
  D3DRS_POINTSCALE_B = 159,
  D3DRS_POINTSCALE_C = 160,
  D3DRS_MULTISAMPLEANTIALIAS = 161,
  D3DRS_MULTISAMPLEMASK = 162,
  D3DRS_POINTSIZE_MAX = 166,
  D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
  // The value is a channel mask: 1 red, 2 green, 4 blue, 8 alpha, so 7 leaves the target's alpha
  // untouched.
  D3DRS_COLORWRITEENABLE = 168,
  D3DRS_TWEENFACTOR = 170,
  D3DRS_BLENDOP = 171,
};
// Bounds the state numbers to 0..255. The highest one listed is D3DRS_BLENDOP at 171, so an array
// of this size can be indexed directly by state.
constexpr uint32_t gpu_render_state_count = 256;

// Values of render states.
enum : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
enum : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
// The name gives the winding that is thrown away: D3DCULL_CW drops clockwise faces. Zero is not a
// valid mode.
enum : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum : uint32_t {
  // The new value stands on the left of the comparison, the reference or stored one on the right.
  // Value minus one is a mask of less (1), equal (2) and greater (4): LESSEQUAL is 4 - 1 = 3 = 1 |
  // 2.
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};
enum : uint32_t {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
  // Given as the source factor, the two BOTH values also fix the destination factor, overriding
  // D3DRS_DESTBLEND.
  D3DBLEND_BOTHSRCALPHA = 12,
  D3DBLEND_BOTHINVSRCALPHA = 13,
};
enum : uint32_t {
  D3DBLENDOP_ADD = 1,
  // SUBTRACT takes source minus destination, REVSUBTRACT destination minus source.
  D3DBLENDOP_SUBTRACT = 2,
  D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4,
  D3DBLENDOP_MAX = 5,
};
enum : uint32_t {
  D3DSTENCILOP_KEEP = 1,
  D3DSTENCILOP_ZERO = 2,
  D3DSTENCILOP_REPLACE = 3,
  // The SAT forms clamp and the plain ones wrap: with 8 stencil bits, INCRSAT leaves 255 at 255
  // while INCR turns it into 0.
  D3DSTENCILOP_INCRSAT = 4,
  D3DSTENCILOP_DECRSAT = 5,
  D3DSTENCILOP_INVERT = 6,
  D3DSTENCILOP_INCR = 7,
  D3DSTENCILOP_DECR = 8,
};
enum : uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
enum : uint32_t {
  D3DVBF_DISABLE = 0,
  // n weights blend n + 1 matrices, the last weight being one minus the sum of the others.
  // 0WEIGHTS uses a single matrix at full weight, which is why it needs a number apart from
  // DISABLE.
  D3DVBF_1WEIGHTS = 1,
  D3DVBF_2WEIGHTS = 2,
  D3DVBF_3WEIGHTS = 3,
  D3DVBF_TWEENING = 255,
  D3DVBF_0WEIGHTS = 256,
};

// Texture-stage states (D3DTEXTURESTAGESTATETYPE).
enum : uint32_t {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  // The four matrix entries, like the luminance scale and offset below, are floats passed as their
  // 32-bit patterns.
  D3DTSS_BUMPENVMAT00 = 7,
  D3DTSS_BUMPENVMAT01 = 8,
  D3DTSS_BUMPENVMAT10 = 9,
  D3DTSS_BUMPENVMAT11 = 10,
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_ADDRESSU = 13,
  D3DTSS_ADDRESSV = 14,
  D3DTSS_BORDERCOLOR = 15,
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
  D3DTSS_MIPFILTER = 18,
  D3DTSS_MIPMAPLODBIAS = 19,
  D3DTSS_MAXMIPLEVEL = 20,
  D3DTSS_MAXANISOTROPY = 21,
  D3DTSS_BUMPENVLSCALE = 22,
  D3DTSS_BUMPENVLOFFSET = 23,
  D3DTSS_TEXTURETRANSFORMFLAGS = 24,
  D3DTSS_ADDRESSW = 25,
  D3DTSS_COLORARG0 = 26,
  D3DTSS_ALPHAARG0 = 27,
  D3DTSS_RESULTARG = 28,
};
constexpr uint32_t gpu_stage_count = 8;
// Room for state numbers 0..31; the highest listed is D3DTSS_RESULTARG at 28.
constexpr uint32_t gpu_stage_state_count = 32;

// Texture operations, arguments, filters and addressing.
enum : uint32_t {
  // As a colour operation, DISABLE ends the cascade: this stage and the later ones have no effect.
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  // Adds the arguments and subtracts 0.5, so 0.5 acts as neutral: 0.5 + 0.7 - 0.5 = 0.7.
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  D3DTOP_ADDSMOOTH = 11,
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDFACTORALPHA = 14,
  D3DTOP_BLENDTEXTUREALPHAPM = 15,
  D3DTOP_BLENDCURRENTALPHA = 16,
  D3DTOP_PREMODULATE = 17,
  D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
  D3DTOP_MODULATECOLOR_ADDALPHA = 19,
  D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
  D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
  D3DTOP_BUMPENVMAP = 22,
  D3DTOP_BUMPENVMAPLUMINANCE = 23,
  D3DTOP_DOTPRODUCT3 = 24,
  // The two last operations read a third argument, ARG0: MULTIPLYADD gives arg0 + arg1 * arg2,
  // LERP gives arg0 * arg1 + (1 - arg0) * arg2.
  D3DTOP_MULTIPLYADD = 25,
  D3DTOP_LERP = 26,
};
enum : uint32_t {
  // The low four bits choose the source and the higher bits modify it, so mask before comparing:
  // 0x12 is the complemented texture colour, and 0x12 & 0x0F = 2 = D3DTA_TEXTURE.
  D3DTA_SELECTMASK = 0x0F,
  D3DTA_DIFFUSE = 0,
  D3DTA_CURRENT = 1,
  D3DTA_TEXTURE = 2,
  D3DTA_TFACTOR = 3,
  D3DTA_SPECULAR = 4,
  D3DTA_TEMP = 5,
  D3DTA_COMPLEMENT = 0x10,
  D3DTA_ALPHAREPLICATE = 0x20,
};
enum : uint32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2, D3DTEXF_ANISOTROPIC = 3 };
enum : uint32_t {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
};
enum : uint32_t {
  D3DTTFF_DISABLE = 0,
  D3DTTFF_COUNT1 = 1,
  D3DTTFF_COUNT2 = 2,
  D3DTTFF_COUNT3 = 3,
  D3DTTFF_COUNT4 = 4,
  // A flag added to a count, not a mode of its own: 256 | 3 = 259 transforms three coordinates and
  // divides by the third.
  D3DTTFF_PROJECTED = 256
};
enum : uint32_t {
  D3DTSS_TCI_PASSTHRU = 0,
  // The generation mode sits in the high word of D3DTSS_TEXCOORDINDEX and the coordinate set in
  // the low word: 0x20001 generates from the camera-space position and takes the wrap mode of set
  // 1.
  D3DTSS_TCI_CAMERASPACENORMAL = 0x10000,
  D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000,
  D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
};

// Transform slots (D3DTRANSFORMSTATETYPE).
enum : uint32_t {
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  // Stage i uses slot 16 + i, so the eight stages take 16..23.
  D3DTS_TEXTURE0 = 16,
  D3DTS_WORLD = 256,
  D3DTS_WORLD1 = 257,
};

// Flexible vertex format bits (D3DFVF).
enum : uint32_t {
  // The position kinds are values of one field, not separate bits: XYZB1 (6) contains the bits of
  // both XYZ (2) and XYZRHW (4). Compare (fvf & mask) for equality; testing a single bit gives
  // wrong matches.
  D3DFVF_POSITION_MASK = 0x00E,
  D3DFVF_XYZ = 0x002,
  D3DFVF_XYZRHW = 0x004,
  D3DFVF_XYZB1 = 0x006,
  D3DFVF_XYZB2 = 0x008,
  D3DFVF_XYZB3 = 0x00A,
  D3DFVF_XYZB4 = 0x00C,
  D3DFVF_XYZB5 = 0x00E,
  D3DFVF_NORMAL = 0x010,
  D3DFVF_PSIZE = 0x020,
  D3DFVF_DIFFUSE = 0x040,
  D3DFVF_SPECULAR = 0x080,
  D3DFVF_TEXCOUNT_MASK = 0xF00,
  // Example: 0x142 is XYZ, DIFFUSE and one texture set, since (0x142 & 0xF00) >> 8 = 1. With a
  // two-float set the vertex takes 12 + 4 + 8 = 24 bytes.
  D3DFVF_TEXCOUNT_SHIFT = 8,
  D3DFVF_TEX1 = 0x100,
  D3DFVF_TEX2 = 0x200,
  D3DFVF_TEX4 = 0x400,
  // The last blend value then holds four byte-sized matrix indices in place of a float; the vertex
  // size stays the same.
  D3DFVF_LASTBETA_UBYTE4 = 0x1000,
};
// Size code of texture coordinate set i, in bits 16 + 2i of the FVF: 0 two floats, 1 three, 2 four, 3 one.
constexpr uint32_t d3dfvf_texcoordsize3(uint32_t i) {
  // Sets size code 1: set 0 gives 0x10000, set 1 gives 0x40000. i must be at most 7, as a shift of
  // 32 is undefined.
  return 1u << (16 + 2 * i);
}

// Vertex declaration element types and input registers (vertex shader declarations).
enum : uint8_t {
  D3DVSDT_FLOAT1 = 0,
  D3DVSDT_FLOAT2 = 1,
  D3DVSDT_FLOAT3 = 2,
  D3DVSDT_FLOAT4 = 3,
  // Both this and UBYTE4 take four bytes, but a D3DCOLOR reaches the shader as channels of 0..1
  // and a UBYTE4 as plain numbers of 0..255.
  D3DVSDT_D3DCOLOR = 4,
  D3DVSDT_UBYTE4 = 5,
  D3DVSDT_SHORT2 = 6,
  D3DVSDT_SHORT4 = 7,
};
enum : uint8_t {
  D3DVSDE_POSITION = 0,
  D3DVSDE_BLENDWEIGHT = 1,
  D3DVSDE_BLENDINDICES = 2,
  D3DVSDE_NORMAL = 3,
  D3DVSDE_PSIZE = 4,
  D3DVSDE_DIFFUSE = 5,
  D3DVSDE_SPECULAR = 6,
  // Coordinate set i goes to register 7 + i, so eight sets fill 7..14, right up to POSITION2.
  D3DVSDE_TEXCOORD0 = 7,
  D3DVSDE_POSITION2 = 15,
  D3DVSDE_NORMAL2 = 16,
};
constexpr uint32_t gpu_vertex_register_count = 16;  // registers 0..15 (NORMAL2 is not offered)

// Resource usage, pools, locks and kinds.
enum : uint32_t {
  D3DUSAGE_RENDERTARGET = 0x1,
  D3DUSAGE_DEPTHSTENCIL = 0x2,
  D3DUSAGE_WRITEONLY = 0x8,
  D3DUSAGE_SOFTWAREPROCESSING = 0x10,
  D3DUSAGE_DONOTCLIP = 0x20,
  D3DUSAGE_POINTS = 0x40,
  D3DUSAGE_DYNAMIC = 0x200,
};
enum : uint32_t {
  D3DCUBEMAP_FACE_POSITIVE_X = 0,
  D3DCUBEMAP_FACE_NEGATIVE_X = 1,
  D3DCUBEMAP_FACE_POSITIVE_Y = 2,
  D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
  D3DCUBEMAP_FACE_POSITIVE_Z = 4,
  D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};
// In Direct3D, DEFAULT resources must be released before a device reset and made again after it;
// MANAGED and SYSTEMMEM ones survive.
enum : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };
enum : uint32_t {
  D3DLOCK_READONLY = 0x10,
  D3DLOCK_NOSYSLOCK = 0x800,
  // A promise not to touch data that earlier draws may still read, so the lock need not wait.
  // DISCARD instead gives up the whole old content in exchange for fresh memory.
  D3DLOCK_NOOVERWRITE = 0x1000,
  D3DLOCK_DISCARD = 0x2000,
};
enum : uint32_t {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};

// Devices, presentation and clearing.
enum : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
enum : uint32_t {
  D3DCREATE_FPU_PRESERVE = 0x2,
  D3DCREATE_MULTITHREADED = 0x4,
  D3DCREATE_PUREDEVICE = 0x10,
  // Direct3D wants exactly one of the three VERTEXPROCESSING bits; the other creation flags
  // combine with it.
  D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
  D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
  D3DCREATE_MIXED_VERTEXPROCESSING = 0x80,
};
enum : uint32_t {
  D3DSWAPEFFECT_DISCARD = 1,
  D3DSWAPEFFECT_FLIP = 2,
  D3DSWAPEFFECT_COPY = 3,
  D3DSWAPEFFECT_COPY_VSYNC = 4,
};
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;
enum : uint32_t { D3DCLEAR_TARGET = 1, D3DCLEAR_ZBUFFER = 2, D3DCLEAR_STENCIL = 4 };
enum : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };
enum : uint32_t { D3DSGR_NO_CALIBRATION = 0, D3DSGR_CALIBRATE = 1 };

// Primitive types (D3DPRIMITIVETYPE).
enum : uint32_t {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  // Direct3D draw calls count primitives, not vertices: six vertices make 6 / 3 = 2 triangles as a
  // list but 6 - 2 = 4 as a strip or fan.
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

// Capability bits read by the engine.
enum : uint32_t { D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000 };
enum : uint32_t { D3DPMISCCAPS_COLORWRITEENABLE = 0x80, D3DPMISCCAPS_TSSARGTEMP = 0x400 };
enum : uint32_t {
  // These bits belong to the same capability word as the two above, so the values of both enums
  // must stay distinct.
  D3DPMISCCAPS_MASKZ = 0x2,
  D3DPMISCCAPS_CULLNONE = 0x10,
  D3DPMISCCAPS_CULLCW = 0x20,
  D3DPMISCCAPS_CULLCCW = 0x40,
  D3DPMISCCAPS_BLENDOP = 0x800,
};
enum : uint32_t {
  D3DPRASTERCAPS_FOGVERTEX = 0x80,
  D3DPRASTERCAPS_FOGTABLE = 0x100,
  D3DPRASTERCAPS_ZBIAS = 0x4000,
  D3DPRASTERCAPS_FOGRANGE = 0x10000,
  D3DPRASTERCAPS_WFOG = 0x100000,
};
enum : uint32_t {
  D3DPTEXTURECAPS_POW2 = 0x2,
  D3DPTEXTURECAPS_PROJECTED = 0x400,
  D3DPTEXTURECAPS_CUBEMAP = 0x800,
  D3DPTEXTURECAPS_MIPMAP = 0x4000,
  D3DPTEXTURECAPS_MIPCUBEMAP = 0x10000,
};
enum : uint32_t {
  // Each filter has its own byte: minification in bits 8..15, mipmapping in 16..23, magnification
  // in 24..31.
  D3DPTFILTERCAPS_MINFPOINT = 0x100,
  D3DPTFILTERCAPS_MINFLINEAR = 0x200,
  D3DPTFILTERCAPS_MIPFPOINT = 0x10000,
  D3DPTFILTERCAPS_MIPFLINEAR = 0x20000,
  D3DPTFILTERCAPS_MAGFPOINT = 0x1000000,
  D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000,
};
enum : uint32_t {
  // Bit (mode - 1) stands for an addressing mode: D3DTADDRESS_BORDER is 4, hence 1 << 3 = 0x8.
  // INDEPENDENTUV is no mode; it allows u and v to differ.
  D3DPTADDRESSCAPS_WRAP = 0x1,
  D3DPTADDRESSCAPS_MIRROR = 0x2,
  D3DPTADDRESSCAPS_CLAMP = 0x4,
  D3DPTADDRESSCAPS_BORDER = 0x8,
  D3DPTADDRESSCAPS_INDEPENDENTUV = 0x10,
};
// One bit per operation at position (op - 1), from KEEP at 0x1 to DECR at 0x80.
constexpr uint32_t D3DSTENCILCAPS_ALL = 0xFF;  // KEEP, ZERO, REPLACE, INCRSAT, DECRSAT, INVERT, INCR, DECR
enum : uint32_t {
  // Bit (op - 1) stands for a texture operation: D3DTOP_LERP is 26, hence 1 << 25 = 0x2000000.
  D3DTEXOPCAPS_DISABLE = 0x1,
  D3DTEXOPCAPS_SELECTARG1 = 0x2,
  D3DTEXOPCAPS_SELECTARG2 = 0x4,
  D3DTEXOPCAPS_MODULATE = 0x8,
  D3DTEXOPCAPS_MODULATE2X = 0x10,
  D3DTEXOPCAPS_MODULATE4X = 0x20,
  D3DTEXOPCAPS_ADD = 0x40,
  D3DTEXOPCAPS_ADDSIGNED = 0x80,
  D3DTEXOPCAPS_BUMPENVMAP = 0x200000,
  D3DTEXOPCAPS_BUMPENVMAPLUMINANCE = 0x400000,
  D3DTEXOPCAPS_DOTPRODUCT3 = 0x800000,
  D3DTEXOPCAPS_MULTIPLYADD = 0x1000000,
  D3DTEXOPCAPS_LERP = 0x2000000,
};
// Version 1.1 gives 0xFFFE0101. Minor must stay below 256 or it runs into major. Versions of one
// shader kind compare correctly with < and >=, but pixel-shader versions have another high word.
constexpr uint32_t d3dvs_version(uint32_t major, uint32_t minor) {
  return 0xFFFE0000u | major << 8 | minor;
}
constexpr uint32_t d3dps_version(uint32_t major, uint32_t minor) {
  return 0xFFFF0000u | major << 8 | minor;
}

// A display mode of an adapter.
struct GpuDisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refresh_rate = 0;
  uint32_t format = D3DFMT_UNKNOWN;
};

// Presentation parameters used to create and reset a device.
struct GpuPresentParams {
  uint32_t back_buffer_width = 0;
  uint32_t back_buffer_height = 0;
  uint32_t back_buffer_format = D3DFMT_UNKNOWN;
  uint32_t back_buffer_count = 0;
  uint32_t multisample_type = 0;
  uint32_t swap_effect = 0;
  void* device_window = nullptr;  // the window (window-layer handle) presented to; null: off screen only
  int32_t windowed = 0;
  int32_t enable_auto_depth_stencil = 0;
  // Matters only when enable_auto_depth_stencil is nonzero.
  uint32_t auto_depth_stencil_format = D3DFMT_UNKNOWN;
  uint32_t flags = 0;
  uint32_t fullscreen_refresh_rate = 0;
  uint32_t presentation_interval = 0;
};

// What a device was created with.
struct GpuCreationParameters {
  uint32_t adapter_ordinal = 0;
  uint32_t device_type = D3DDEVTYPE_HAL;
  void* focus_window = nullptr;
  uint32_t behaviour_flags = 0;
};

// Who drives an adapter.
struct GpuAdapterIdentifier {
  // Fixed, zero-filled buffers: text of up to 511 characters keeps its terminating zero.
  char driver[512] = {};
  char description[512] = {};
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
};

// The capabilities of a device; the fields the engine reads and a few more.
struct GpuCaps {
  uint32_t device_type = D3DDEVTYPE_HAL;
  uint32_t adapter_ordinal = 0;
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t dev_caps = 0;
  uint32_t primitive_misc_caps = 0;
  uint32_t raster_caps = 0;
  uint32_t texture_caps = 0;
  uint32_t texture_filter_caps = 0;
  uint32_t texture_address_caps = 0;
  uint32_t stencil_caps = 0;
  uint32_t max_texture_width = 0;
  uint32_t max_texture_height = 0;
  uint32_t texture_op_caps = 0;
  uint32_t max_texture_blend_stages = 0;
  uint32_t max_simultaneous_textures = 0;
  uint32_t max_active_lights = 0;
  uint32_t max_user_clip_planes = 0;
  uint32_t max_vertex_blend_matrices = 0;
  float max_point_size = 0;
  uint32_t max_primitive_count = 0;
  uint32_t max_vertex_index = 0;
  uint32_t max_streams = 0;
  // Encoded as by d3dvs_version; the default 0 is below every encoded version, so a >= test reads
  // it as no shader support.
  uint32_t vertex_shader_version = 0;
  uint32_t max_vertex_shader_const = 0;
  uint32_t pixel_shader_version = 0;
  float max_pixel_shader_value = 0;
};

// A 4 x 4 matrix as the engine keeps it: row-major, points are row vectors (p' = p x M).
struct GpuMatrix {
  // A default matrix is all zeros, not the identity; use identity() for a neutral transform. With
  // row vectors, translation lies in m[3][0..2], and in A x B the transform A applies first.
  float m[4][4] = {};
  static GpuMatrix identity() {
    GpuMatrix r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
  }
};

struct GpuViewport {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  // The depth range defaults to the full 0..1, but width and height start at zero and must be
  // filled in.
  float min_z = 0.0f;
  float max_z = 1.0f;
};

struct GpuColourValue {
  float r = 0, g = 0, b = 0, a = 0;
};
struct GpuVector3 {
  float x = 0, y = 0, z = 0;
};

enum : uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

struct GpuLight {
  // The type decides which fields count: a directional light has no use for position, range or
  // attenuation, and only a spot uses falloff, theta and phi.
  uint32_t type = D3DLIGHT_DIRECTIONAL;
  GpuColourValue diffuse, specular, ambient;
  GpuVector3 position, direction;
  // Attenuation divides by a0 + a1 * d + a2 * d * d: with a0 = 1 and a1 = 0.5, a distance of 2
  // halves the light. The defaults are all zero, so a point or spot light needs at least one set.
  float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
};

struct GpuMaterial {
  // Ambient comes before specular here but after it in GpuLight, so positional initialisers cannot
  // be carried from one to the other.
  GpuColourValue diffuse, ambient, specular, emissive;
  float power = 0;
};

// A rectangle with exclusive right and bottom edges.
struct GpuRect {
  // Width is right - left: 0 and 32 cover columns 0..31, and equal edges make an empty rectangle.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct GpuLockedRect {
  // Bytes from one row to the next, which may exceed width times pixel size; row y starts y *
  // pitch bytes after bits.
  int32_t pitch = 0;
  void* bits = nullptr;
};

struct GpuSurfaceDesc {
  uint32_t format = D3DFMT_UNKNOWN;
  uint32_t type = D3DRTYPE_SURFACE;
  uint32_t usage = 0;
  uint32_t pool = D3DPOOL_DEFAULT;
  uint32_t size = 0;
  uint32_t multisample_type = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct GpuBufferDesc {
  uint32_t format = D3DFMT_UNKNOWN;
  // The defaults describe a vertex buffer; for an index buffer, type and format must both be set,
  // and fvf has no meaning.
  uint32_t type = D3DRTYPE_VERTEXBUFFER;
  uint32_t usage = 0;
  uint32_t pool = D3DPOOL_DEFAULT;
  uint32_t size = 0;
  uint32_t fvf = 0;
};

// The three 256-entry word tables of the gamma ramp.
struct GpuGammaRamp {
  // Entries span 0..65535, so the neutral ramp is i * 257 (255 * 257 = 65535). The zero-filled
  // default maps every level to black.
  uint16_t red[256] = {};
  uint16_t green[256] = {};
  uint16_t blue[256] = {};
};

// One input of a vertex declaration: stream-0 byte offset, element type and input register.
struct GpuVertexElement {
  uint32_t offset = 0;
  // Type and register are independent: the D3DVSDT_ value sets how many bytes are read at offset,
  // the D3DVSDE_ value where they arrive.
  uint8_t type = D3DVSDT_FLOAT3;
  uint8_t reg = 0;
};
