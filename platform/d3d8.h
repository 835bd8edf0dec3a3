#pragma once
// Direct3D 8 as the engine uses it, backed by our own software rasteriser (platform/d3d8/).
// Names and numeric values are Direct3D 8's documented ones, so code and log lines read as on Windows.
// What the rasteriser guarantees (the engine's drawing code depends on each point):
//  - pixel centres lie at integer coordinates and coverage follows the top-left fill rule, so a quad
//    from x-0.5 to x+w-0.5 covers exactly the pixels x..x+w-1;
//  - texture coordinates of pre-transformed (XYZRHW) vertices are interpolated perspective-correctly
//    through rhw, and such vertices are never clipped on z;
//  - the viewport is a scissor for pre-transformed vertices (they are not moved by it);
//  - a texture stage whose texture is unbound reads opaque white;
//  - the back buffer keeps its pixels across Present (the copy swap effect);
//  - Reset is refused while any D3DPOOL_DEFAULT resource of the device is alive;
//  - managed and system-memory textures and image surfaces lock from any thread.
// Results are HRESULTs; DXGetErrorString8 (platform/d3dx8.h) names them.

#include "platform/com_types.h"

// ---------------------------------------------------------------------------------------------------------
// Result codes (MAKE_D3DHRESULT(code) = 0x88760000 | code). The engine logs failures by name and, in four
// lines, with "%d": D3DERR_INVALIDCALL prints -2005530516.
constexpr HRESULT MakeD3DResult(DWORD code) { return static_cast<HRESULT>(0x88760000u | code); }
constexpr HRESULT D3D_OK = S_OK;
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DResult(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DResult(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeD3DResult(2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeD3DResult(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeD3DResult(2076);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DResult(2081);
constexpr HRESULT D3DERR_NOTFOUND = MakeD3DResult(2150);
constexpr HRESULT D3DERR_MOREDATA = MakeD3DResult(2151);
constexpr HRESULT D3DERR_DEVICELOST = MakeD3DResult(2152);        // lost, not yet resettable
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DResult(2153);    // lost, Reset may now succeed
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DResult(2154);      // format or device type refused
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DResult(380);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DResult(2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DResult(2156);       // bad argument or call in a wrong state
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MakeD3DResult(2157);

constexpr UINT D3D_SDK_VERSION = 220;  // the only version Direct3DCreate8 accepts
constexpr UINT D3DADAPTER_DEFAULT = 0;

// ---------------------------------------------------------------------------------------------------------
// Enumerations, as DWORD-sized integers with the documented values.
using D3DFORMAT = DWORD;
constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
constexpr D3DFORMAT D3DFMT_R8G8B8 = 20;    // 3 bytes B, G, R: CPU surfaces only
constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
constexpr D3DFORMAT D3DFMT_R5G6B5 = 23;
constexpr D3DFORMAT D3DFMT_X1R5G5B5 = 24;
constexpr D3DFORMAT D3DFMT_A1R5G5B5 = 25;
constexpr D3DFORMAT D3DFMT_A4R4G4B4 = 26;
constexpr D3DFORMAT D3DFMT_R3G3B2 = 27;
constexpr D3DFORMAT D3DFMT_A8 = 28;
constexpr D3DFORMAT D3DFMT_A8R3G3B2 = 29;
constexpr D3DFORMAT D3DFMT_X4R4G4B4 = 30;
constexpr D3DFORMAT D3DFMT_P8 = 41;  // the display format of a 256-colour desktop; nothing is made in it
constexpr D3DFORMAT D3DFMT_D16_LOCKABLE = 70;
constexpr D3DFORMAT D3DFMT_D32 = 71;
constexpr D3DFORMAT D3DFMT_D15S1 = 73;
constexpr D3DFORMAT D3DFMT_D24S8 = 75;
constexpr D3DFORMAT D3DFMT_D16 = 80;
constexpr D3DFORMAT D3DFMT_D24X8 = 77;
constexpr D3DFORMAT D3DFMT_VERTEXDATA = 100;

using D3DDEVTYPE = DWORD;
constexpr D3DDEVTYPE D3DDEVTYPE_HAL = 1;
constexpr D3DDEVTYPE D3DDEVTYPE_REF = 2;
constexpr D3DDEVTYPE D3DDEVTYPE_SW = 3;

using D3DRESOURCETYPE = DWORD;
constexpr D3DRESOURCETYPE D3DRTYPE_SURFACE = 1;
constexpr D3DRESOURCETYPE D3DRTYPE_VOLUME = 2;
constexpr D3DRESOURCETYPE D3DRTYPE_TEXTURE = 3;
constexpr D3DRESOURCETYPE D3DRTYPE_VOLUMETEXTURE = 4;
constexpr D3DRESOURCETYPE D3DRTYPE_CUBETEXTURE = 5;
constexpr D3DRESOURCETYPE D3DRTYPE_VERTEXBUFFER = 6;
constexpr D3DRESOURCETYPE D3DRTYPE_INDEXBUFFER = 7;

using D3DPOOL = DWORD;
constexpr D3DPOOL D3DPOOL_DEFAULT = 0;    // render targets; not lockable; blocks Reset while alive
constexpr D3DPOOL D3DPOOL_MANAGED = 1;    // lockable from any thread; survives Reset
constexpr D3DPOOL D3DPOOL_SYSTEMMEM = 2;  // image surfaces; lockable

constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr DWORD D3DUSAGE_DONOTCLIP = 0x20;
constexpr DWORD D3DUSAGE_POINTS = 0x40;
constexpr DWORD D3DUSAGE_RTPATCHES = 0x80;
constexpr DWORD D3DUSAGE_NPATCHES = 0x100;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_NOSYSLOCK = 0x800;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;
constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

using D3DMULTISAMPLE_TYPE = DWORD;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONE = 0;

using D3DSWAPEFFECT = DWORD;
constexpr D3DSWAPEFFECT D3DSWAPEFFECT_DISCARD = 1;
constexpr D3DSWAPEFFECT D3DSWAPEFFECT_FLIP = 2;
constexpr D3DSWAPEFFECT D3DSWAPEFFECT_COPY = 3;        // the back buffer survives Present
constexpr D3DSWAPEFFECT D3DSWAPEFFECT_COPY_VSYNC = 4;  // the same, paced to the display

using D3DBACKBUFFER_TYPE = DWORD;
constexpr D3DBACKBUFFER_TYPE D3DBACKBUFFER_TYPE_MONO = 0;

constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

using D3DPRIMITIVETYPE = DWORD;
constexpr D3DPRIMITIVETYPE D3DPT_POINTLIST = 1;
constexpr D3DPRIMITIVETYPE D3DPT_LINELIST = 2;
constexpr D3DPRIMITIVETYPE D3DPT_LINESTRIP = 3;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLELIST = 4;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLESTRIP = 5;  // quads come as TL, TR, BL, BR
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLEFAN = 6;

using D3DTRANSFORMSTATETYPE = DWORD;
constexpr D3DTRANSFORMSTATETYPE D3DTS_VIEW = 2;
constexpr D3DTRANSFORMSTATETYPE D3DTS_PROJECTION = 3;
constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE0 = 16;
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLD = 256;

// Render states. Only those listed are stored with meaning; the rasteriser reads blending, alpha test,
// culling, the texture factor and software vertex processing. Depth, fog, lighting, dither and the
// rest are kept for GetRenderState only (the engine never draws with them on).
using D3DRENDERSTATETYPE = DWORD;
constexpr D3DRENDERSTATETYPE D3DRS_ZENABLE = 7;
constexpr D3DRENDERSTATETYPE D3DRS_FILLMODE = 8;
constexpr D3DRENDERSTATETYPE D3DRS_SHADEMODE = 9;
constexpr D3DRENDERSTATETYPE D3DRS_ZWRITEENABLE = 14;
constexpr D3DRENDERSTATETYPE D3DRS_ALPHATESTENABLE = 15;
constexpr D3DRENDERSTATETYPE D3DRS_LASTPIXEL = 16;
constexpr D3DRENDERSTATETYPE D3DRS_SRCBLEND = 19;
constexpr D3DRENDERSTATETYPE D3DRS_DESTBLEND = 20;
constexpr D3DRENDERSTATETYPE D3DRS_CULLMODE = 22;
constexpr D3DRENDERSTATETYPE D3DRS_ZFUNC = 23;
constexpr D3DRENDERSTATETYPE D3DRS_ALPHAREF = 24;
constexpr D3DRENDERSTATETYPE D3DRS_ALPHAFUNC = 25;
constexpr D3DRENDERSTATETYPE D3DRS_DITHERENABLE = 26;
constexpr D3DRENDERSTATETYPE D3DRS_ALPHABLENDENABLE = 27;
constexpr D3DRENDERSTATETYPE D3DRS_FOGENABLE = 28;
constexpr D3DRENDERSTATETYPE D3DRS_SPECULARENABLE = 29;
constexpr D3DRENDERSTATETYPE D3DRS_FOGCOLOR = 34;
constexpr D3DRENDERSTATETYPE D3DRS_FOGTABLEMODE = 35;
constexpr D3DRENDERSTATETYPE D3DRS_FOGSTART = 36;  // a float's bits
constexpr D3DRENDERSTATETYPE D3DRS_FOGEND = 37;    // a float's bits
constexpr D3DRENDERSTATETYPE D3DRS_FOGDENSITY = 38;
constexpr D3DRENDERSTATETYPE D3DRS_EDGEANTIALIAS = 40;
constexpr D3DRENDERSTATETYPE D3DRS_ZBIAS = 47;
constexpr D3DRENDERSTATETYPE D3DRS_RANGEFOGENABLE = 48;
constexpr D3DRENDERSTATETYPE D3DRS_STENCILENABLE = 52;
constexpr D3DRENDERSTATETYPE D3DRS_TEXTUREFACTOR = 60;
constexpr D3DRENDERSTATETYPE D3DRS_CLIPPING = 136;
constexpr D3DRENDERSTATETYPE D3DRS_LIGHTING = 137;
constexpr D3DRENDERSTATETYPE D3DRS_AMBIENT = 139;
constexpr D3DRENDERSTATETYPE D3DRS_COLORVERTEX = 141;
constexpr D3DRENDERSTATETYPE D3DRS_SOFTWAREVERTEXPROCESSING = 153;  // TRUE on a device made with 0x20
constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE = 168;
constexpr DWORD D3DRS_LAST = 175;  // states are numbered below this

constexpr DWORD D3DZB_FALSE = 0;
constexpr DWORD D3DZB_TRUE = 1;
constexpr DWORD D3DSHADE_FLAT = 1;
constexpr DWORD D3DSHADE_GOURAUD = 2;
constexpr DWORD D3DFILL_POINT = 1;
constexpr DWORD D3DFILL_WIREFRAME = 2;
constexpr DWORD D3DFILL_SOLID = 3;
using D3DSHADEMODE = DWORD;
using D3DFILLMODE = DWORD;

/// Culling looks at the winding on screen (y down): D3DCULL_CCW drops triangles whose vertices run
/// counter-clockwise as seen, so a quad given TL, TR, BL, BR is kept and a mirrored one is dropped.
using D3DCULL = DWORD;
constexpr D3DCULL D3DCULL_NONE = 1;
constexpr D3DCULL D3DCULL_CW = 2;
constexpr D3DCULL D3DCULL_CCW = 3;

using D3DCMPFUNC = DWORD;
constexpr D3DCMPFUNC D3DCMP_NEVER = 1;
constexpr D3DCMPFUNC D3DCMP_LESS = 2;
constexpr D3DCMPFUNC D3DCMP_EQUAL = 3;
constexpr D3DCMPFUNC D3DCMP_LESSEQUAL = 4;
constexpr D3DCMPFUNC D3DCMP_GREATER = 5;
constexpr D3DCMPFUNC D3DCMP_NOTEQUAL = 6;
constexpr D3DCMPFUNC D3DCMP_GREATEREQUAL = 7;
constexpr D3DCMPFUNC D3DCMP_ALWAYS = 8;

/// Blend factors. Direct3D 8 has no separate alpha blend: the same factors apply to the alpha channel
/// of the render target.
using D3DBLEND = DWORD;
constexpr D3DBLEND D3DBLEND_ZERO = 1;
constexpr D3DBLEND D3DBLEND_ONE = 2;
constexpr D3DBLEND D3DBLEND_SRCCOLOR = 3;
constexpr D3DBLEND D3DBLEND_INVSRCCOLOR = 4;
constexpr D3DBLEND D3DBLEND_SRCALPHA = 5;
constexpr D3DBLEND D3DBLEND_INVSRCALPHA = 6;
constexpr D3DBLEND D3DBLEND_DESTALPHA = 7;
constexpr D3DBLEND D3DBLEND_INVDESTALPHA = 8;
constexpr D3DBLEND D3DBLEND_DESTCOLOR = 9;
constexpr D3DBLEND D3DBLEND_INVDESTCOLOR = 10;
constexpr D3DBLEND D3DBLEND_SRCALPHASAT = 11;
constexpr D3DBLEND D3DBLEND_BOTHSRCALPHA = 12;
constexpr D3DBLEND D3DBLEND_BOTHINVSRCALPHA = 13;

// Texture stage states.
using D3DTEXTURESTAGESTATETYPE = DWORD;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLOROP = 1;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG1 = 2;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG2 = 3;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAOP = 4;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG1 = 5;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG2 = 6;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_TEXCOORDINDEX = 11;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ADDRESSU = 13;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ADDRESSV = 14;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BORDERCOLOR = 15;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MAGFILTER = 16;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MINFILTER = 17;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MIPFILTER = 18;
constexpr DWORD D3DTSS_LAST = 29;  // stage states are numbered below this
constexpr DWORD D3DMAX_TEXTURESTAGES = 8;

/// Stage operations the rasteriser runs. Others make DrawPrimitive fail with
/// D3DERR_UNSUPPORTEDCOLOROPERATION / D3DERR_UNSUPPORTEDALPHAOPERATION.
using D3DTEXTUREOP = DWORD;
constexpr D3DTEXTUREOP D3DTOP_DISABLE = 1;     // this stage and all later ones are off; on stage 0 the
                                               // diffuse colour and alpha pass through
constexpr D3DTEXTUREOP D3DTOP_SELECTARG1 = 2;
constexpr D3DTEXTUREOP D3DTOP_SELECTARG2 = 3;
constexpr D3DTEXTUREOP D3DTOP_MODULATE = 4;
constexpr D3DTEXTUREOP D3DTOP_MODULATE2X = 5;
constexpr D3DTEXTUREOP D3DTOP_MODULATE4X = 6;
constexpr D3DTEXTUREOP D3DTOP_ADD = 7;
constexpr D3DTEXTUREOP D3DTOP_ADDSIGNED = 8;
constexpr D3DTEXTUREOP D3DTOP_SUBTRACT = 10;

/// Stage arguments; CURRENT on stage 0 is the diffuse colour. TEXTURE with no texture bound reads
/// opaque white.
constexpr DWORD D3DTA_SELECTMASK = 0x0F;
constexpr DWORD D3DTA_DIFFUSE = 0x00;
constexpr DWORD D3DTA_CURRENT = 0x01;
constexpr DWORD D3DTA_TEXTURE = 0x02;
constexpr DWORD D3DTA_TFACTOR = 0x03;
constexpr DWORD D3DTA_SPECULAR = 0x04;
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

using D3DTEXTUREFILTERTYPE = DWORD;
constexpr D3DTEXTUREFILTERTYPE D3DTEXF_NONE = 0;
constexpr D3DTEXTUREFILTERTYPE D3DTEXF_POINT = 1;   // texel floor(u*W), floor(v*H)
constexpr D3DTEXTUREFILTERTYPE D3DTEXF_LINEAR = 2;  // bilinear, texel centres at (i+0.5)/W

using D3DTEXTUREADDRESS = DWORD;
constexpr D3DTEXTUREADDRESS D3DTADDRESS_WRAP = 1;
constexpr D3DTEXTUREADDRESS D3DTADDRESS_MIRROR = 2;
constexpr D3DTEXTUREADDRESS D3DTADDRESS_CLAMP = 3;
constexpr D3DTEXTUREADDRESS D3DTADDRESS_BORDER = 4;

// Flexible vertex format bits. Stride = position (12 or 16) + diffuse 4 + 8 per 2D texture set.
constexpr DWORD D3DFVF_XYZ = 0x002;       // transformed by the world, view and projection matrices
constexpr DWORD D3DFVF_XYZRHW = 0x004;    // already in screen pixels, rhw = 1/w
constexpr DWORD D3DFVF_POSITION_MASK = 0x00E;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_PSIZE = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;   // without it a vertex is opaque white
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX0 = 0x000;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_TEX3 = 0x300;
constexpr DWORD D3DFVF_TEX4 = 0x400;

// Vertex shader declarations: D3DVSD_STREAM(0), D3DVSD_REG(register, type)..., D3DVSD_END().
constexpr DWORD D3DVSDT_FLOAT1 = 0;
constexpr DWORD D3DVSDT_FLOAT2 = 1;
constexpr DWORD D3DVSDT_FLOAT3 = 2;
constexpr DWORD D3DVSDT_FLOAT4 = 3;
constexpr DWORD D3DVSDT_D3DCOLOR = 4;
constexpr DWORD D3DVSD_STREAM(DWORD stream) { return 0x20000000u | stream; }
constexpr DWORD D3DVSD_REG(DWORD reg, DWORD type) { return 0x40000000u | (type << 16) | reg; }
constexpr DWORD D3DVSD_END() { return 0xFFFFFFFFu; }

// Shader version tokens, as in D3DCAPS8::PixelShaderVersion / VertexShaderVersion: major and minor in
// the low 16 bits.
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) { return 0xFFFF0000u | (major << 8) | minor; }
constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr DWORD D3DSHADER_VERSION_MAJOR(DWORD version) { return (version >> 8) & 0xFF; }
constexpr DWORD D3DSHADER_VERSION_MINOR(DWORD version) { return version & 0xFF; }

// Capability bits the engine tests or the report prints.
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x00000020;

// ---------------------------------------------------------------------------------------------------------
// Structures, with the 32-bit Windows layouts.
using D3DCOLOR = DWORD;  // 0xAARRGGBB

struct D3DVECTOR {
  float x, y, z;
};

struct D3DCOLORVALUE {
  float r, g, b, a;
};

/// Row-major, used with row vectors: v' = v * M.
struct D3DMATRIX {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};

struct D3DVIEWPORT8 {
  DWORD X;
  DWORD Y;
  DWORD Width;
  DWORD Height;
  float MinZ;
  float MaxZ;
};

struct D3DDISPLAYMODE {
  UINT Width;
  UINT Height;
  UINT RefreshRate;
  D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;   // 0: the focus window's client width (640 without a window)
  UINT BackBufferHeight;  // 0: the client height (480 without a window)
  D3DFORMAT BackBufferFormat;  // windowed: D3DFMT_UNKNOWN or the display format
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;     // null: the focus window given to CreateDevice
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT FullScreen_PresentationInterval;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  UINT Width;
  UINT Height;
};

struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  DWORD FVF;
};

struct D3DLOCKED_RECT {
  INT Pitch;    // bytes from one row to the next
  void* pBits;  // the first pixel of the locked rectangle
};

struct D3DMATERIAL8 {
  D3DCOLORVALUE Diffuse;
  D3DCOLORVALUE Ambient;
  D3DCOLORVALUE Specular;
  D3DCOLORVALUE Emissive;
  float Power;
};

using D3DLIGHTTYPE = DWORD;
constexpr D3DLIGHTTYPE D3DLIGHT_POINT = 1;
constexpr D3DLIGHTTYPE D3DLIGHT_SPOT = 2;
constexpr D3DLIGHTTYPE D3DLIGHT_DIRECTIONAL = 3;

struct D3DLIGHT8 {
  D3DLIGHTTYPE Type;
  D3DCOLORVALUE Diffuse;
  D3DCOLORVALUE Specular;
  D3DCOLORVALUE Ambient;
  D3DVECTOR Position;
  D3DVECTOR Direction;
  float Range;
  float Falloff;
  float Attenuation0;
  float Attenuation1;
  float Attenuation2;
  float Theta;
  float Phi;
};

/// The adapter's capabilities; the system report prints every member after DeviceType in this order.
struct D3DCAPS8 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD Caps;
  DWORD Caps2;
  DWORD Caps3;
  DWORD PresentationIntervals;
  DWORD CursorCaps;
  DWORD DevCaps;
  DWORD PrimitiveMiscCaps;
  DWORD RasterCaps;
  DWORD ZCmpCaps;
  DWORD SrcBlendCaps;
  DWORD DestBlendCaps;
  DWORD AlphaCmpCaps;
  DWORD ShadeCaps;
  DWORD TextureCaps;
  DWORD TextureFilterCaps;
  DWORD CubeTextureFilterCaps;
  DWORD VolumeTextureFilterCaps;
  DWORD TextureAddressCaps;
  DWORD VolumeTextureAddressCaps;
  DWORD LineCaps;
  DWORD MaxTextureWidth;
  DWORD MaxTextureHeight;
  DWORD MaxVolumeExtent;
  DWORD MaxTextureRepeat;
  DWORD MaxTextureAspectRatio;
  DWORD MaxAnisotropy;
  float MaxVertexW;
  float GuardBandLeft;
  float GuardBandTop;
  float GuardBandRight;
  float GuardBandBottom;
  float ExtentsAdjust;
  DWORD StencilCaps;
  DWORD FVFCaps;
  DWORD TextureOpCaps;
  DWORD MaxTextureBlendStages;
  DWORD MaxSimultaneousTextures;
  DWORD VertexProcessingCaps;
  DWORD MaxActiveLights;
  DWORD MaxUserClipPlanes;
  DWORD MaxVertexBlendMatrices;
  DWORD MaxVertexBlendMatrixIndex;
  float MaxPointSize;
  DWORD MaxPrimitiveCount;
  DWORD MaxVertexIndex;
  DWORD MaxStreams;
  DWORD MaxStreamStride;
  DWORD VertexShaderVersion;
  DWORD MaxVertexShaderConst;
  DWORD PixelShaderVersion;
  float MaxPixelShaderValue;
};

static_assert(sizeof(D3DCAPS8) == 53 * 4, "D3DCAPS8 keeps its 32-bit layout");

// ---------------------------------------------------------------------------------------------------------
// Interface identifiers (for QueryInterface).
inline constexpr IID IID_IDirect3D8 = {0x1DD9E8DA, 0x1C77, 0x4D40, {0xB0, 0xCF, 0x98, 0xFE, 0xFD, 0xFF, 0x95, 0x12}};
inline constexpr IID IID_IDirect3DDevice8 = {0x7385E5DF, 0x8FE8, 0x41D5, {0x86, 0xB6, 0xD7, 0xB4, 0x85, 0x47, 0xB6, 0xCF}};
inline constexpr IID IID_IDirect3DResource8 = {0x1B36BB7B, 0x09B7, 0x410A, {0xB4, 0x45, 0x7D, 0x14, 0x30, 0xD7, 0xB3, 0x3F}};
inline constexpr IID IID_IDirect3DBaseTexture8 = {0xB4211CFA, 0x51B9, 0x4A9F, {0xAB, 0x78, 0xDB, 0x99, 0xB2, 0xBB, 0x67, 0x8E}};
inline constexpr IID IID_IDirect3DTexture8 = {0xE4CDD575, 0x2866, 0x4F01, {0xB1, 0x2E, 0x7E, 0xEC, 0xE1, 0xEC, 0x93, 0x58}};
inline constexpr IID IID_IDirect3DSurface8 = {0xB96EEBCA, 0xB326, 0x4EA5, {0x88, 0x2F, 0x2F, 0xF5, 0xBA, 0xE0, 0x21, 0xDD}};
inline constexpr IID IID_IDirect3DVertexBuffer8 = {0x8AEEEAC7, 0x05F9, 0x44D4, {0xB5, 0x91, 0x00, 0x0B, 0x0D, 0xF1, 0xCB, 0x95}};

struct IDirect3DDevice8;

/// Common to textures and vertex buffers.
struct IDirect3DResource8 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;  // AddRef'd
  virtual DWORD SetPriority(DWORD priority) = 0;            // kept only; returns the previous one
  virtual DWORD GetPriority() = 0;
  virtual void PreLoad() = 0;                               // nothing to do in system memory
  virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DBaseTexture8 : IDirect3DResource8 {
  virtual DWORD SetLOD(DWORD lod) = 0;
  virtual DWORD GetLOD() = 0;
  virtual DWORD GetLevelCount() = 0;
};

/// A surface: the back buffer, an image surface, a depth surface or one level of a texture.
/// A texture level shares its texture's reference count (releasing it releases the texture).
struct IDirect3DSurface8 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  /// The texture owning a level (with IID_IDirect3DTexture8), else E_NOINTERFACE.
  virtual HRESULT GetContainer(REFIID riid, void** container) = 0;
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  /// Image surfaces, managed and system-memory texture levels and the back buffer lock (the back
  /// buffer for read-back); default-pool texture levels and depth surfaces are refused with
  /// D3DERR_INVALIDCALL, and so is a second lock. Callable from any thread.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
  /// Level 0 reports the created format, pool, usage and size.
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) = 0;  // AddRef'd
  /// Managed and system-memory textures only; a second lock of a level fails. Any thread.
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
  virtual HRESULT AddDirtyRect(const RECT* rect) = 0;
};

struct IDirect3DVertexBuffer8 : IDirect3DResource8 {
  /// Lock(0, 0, ...) locks the whole buffer; D3DLOCK_DISCARD keeps the contents (no renaming here).
  virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct D3DDEVICE_CREATION_PARAMETERS {
  UINT AdapterOrdinal;
  D3DDEVTYPE DeviceType;
  HWND hFocusWindow;
  DWORD BehaviorFlags;
};

/// The device. Every method may be called from any thread (devices are created multithreaded); the
/// device serialises its own state. On a lost device (see platform/testing/d3d8_hooks.h) draws and state
/// calls still succeed while Present reports D3DERR_DEVICELOST.
struct IDirect3DDevice8 : IUnknown {
  /// D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET. Never lost by itself.
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual UINT GetAvailableTextureMem() = 0;
  virtual HRESULT ResourceManagerDiscardBytes(DWORD bytes) = 0;  // no-op
  virtual HRESULT GetDirect3D(struct IDirect3D8** d3d) = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
  virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
  /// Fails with D3DERR_INVALIDCALL while a default-pool resource lives. Afterwards the render states,
  /// stage states, bindings and viewport are back at their defaults and the back buffer is new.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
  /// Copies the back buffer (or sourceRect of it) to the window's presentation target; the back buffer
  /// keeps its pixels. Without a target the frame stays in memory only. A window on the display is shown
  /// only from its own thread: elsewhere Present fails with D3DERR_INVALIDCALL (platform/present_target.h).
  virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                          const void* dirtyRegion) = 0;
  virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) = 0;
  /// Levels 0 makes the whole chain; only level 0 is ever sampled. Render targets need
  /// D3DPOOL_DEFAULT (a managed render target fails with D3DERR_INVALIDCALL).
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture8** texture) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer8** buffer) = 0;
  virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                     BOOL lockable, IDirect3DSurface8** surface) = 0;
  /// The surface exists for SetRenderTarget; the rasteriser runs no depth test.
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE ms, IDirect3DSurface8** surface) = 0;
  virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                     IDirect3DSurface8** surface) = 0;
  /// Copies rectangles between surfaces of the same format without stretching. Null rects: the whole
  /// source; null points: the same positions. A format mismatch or a rectangle leaving either surface
  /// fails with D3DERR_INVALIDCALL and copies nothing.
  virtual HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count,
                            IDirect3DSurface8* dest, const POINT* destPoints) = 0;
  /// The back buffer or level 0 of a D3DUSAGE_RENDERTARGET texture (or a CreateRenderTarget surface).
  /// Resets the viewport to the whole target.
  virtual HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) = 0;
  virtual HRESULT GetRenderTarget(IDirect3DSurface8** target) = 0;                 // AddRef'd
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** depth) = 0;          // D3DERR_NOTFOUND if none
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  /// With no rectangles the current viewport is cleared, not the whole target.
  virtual HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z,
                        DWORD stencil) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  /// A viewport reaching outside the render target is accepted and clipped to it; an empty one draws
  /// nothing.
  virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;   // stored only
  virtual HRESULT GetMaterial(D3DMATERIAL8* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;  // stored only
  virtual HRESULT GetLight(DWORD index, D3DLIGHT8* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;  // AddRef'd
  /// Stages 0 to 7; the device holds a reference to a bound texture.
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  /// Over stream 0 from startVertex.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                  UINT stride) = 0;
  /// declaration: D3DVSD tokens ending with D3DVSD_END(); function: tokens from D3DXAssembleShader.
  /// The handle is odd, so SetVertexShader tells it from an FVF code (always even).
  virtual HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                     DWORD usage) = 0;
  virtual HRESULT SetVertexShader(DWORD handleOrFvf) = 0;
  virtual HRESULT GetVertexShader(DWORD* handle) = 0;
  virtual HRESULT DeleteVertexShader(DWORD handle) = 0;
  virtual HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) = 0;  // 96 registers
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
  virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) = 0;
  virtual HRESULT SetPixelShader(DWORD handle) = 0;  // 0: the texture stages
  virtual HRESULT GetPixelShader(DWORD* handle) = 0;
  virtual HRESULT DeletePixelShader(DWORD handle) = 0;
  /// 8 registers; ps.1.x clamps constants to [-1, 1] when they are read.
  virtual HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) = 0;
};

/// The Direct3D object: one adapter (0) whose answers come from the platform profile.
struct IDirect3D8 : IUnknown {
  virtual UINT GetAdapterCount() = 0;
  virtual UINT GetAdapterModeCount(UINT adapter) = 0;
  virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) = 0;
  /// Format is the windowed back-buffer format: X8R8G8B8 at 32 desktop bits, R5G6B5 at 16.
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) = 0;
  /// D3D_OK or D3DERR_NOTAVAILABLE, consistent with what CreateTexture accepts.
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
  /// Types HAL, REF and SW all give the software rasteriser. Failure injection: "CreateDevice" fails
  /// every attempt it is armed for, "CreateDevice:<type>:<flags as 0x%X>" (e.g. "CreateDevice:1:0x44")
  /// only that attempt; the result is then D3DERR_NOTAVAILABLE.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) = 0;
};

/// sdkVersion must be D3D_SDK_VERSION; null on a mismatch or when "Direct3DCreate8" is made to fail.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);
