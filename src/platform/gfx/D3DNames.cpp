/*
 * Turns Direct3D 9 state, transform and primitive codes and their values into readable text. Each
 * kind of code has a table pairing constants with their spelled names, searched linearly. A value
 * missing from its table prints as its decimal number. The value formatters choose a table or a
 * numeric format according to the state being set.
 */
#include "platform/gfx/D3DNames.h"

#include <cstdio>
#include <cstring>

#include "platform/gfx/DeviceState.h"

namespace {

// One table entry: a constant and the spelling of its name.
struct Name {
    DWORD value;
    const char* name;
};

// Linear search: with duplicate values the first entry wins, and anything absent falls back to
// std::to_string, so unknown codes still print.
template <std::size_t N>
std::string lookup(const Name (&table)[N], DWORD value) {
    for (const Name& n : table)
        if (n.value == value) return n.name;
    return std::to_string(value);
}

// Stringises the constant, so N(D3DCULL_CW) becomes {D3DCULL_CW, "D3DCULL_CW"}.
#define N(x) {x, #x}

const Name kRenderStates[] = {
    N(D3DRS_ZENABLE), N(D3DRS_SHADEMODE), N(D3DRS_ZWRITEENABLE), N(D3DRS_ALPHATESTENABLE), N(D3DRS_SRCBLEND),
    N(D3DRS_DESTBLEND), N(D3DRS_CULLMODE), N(D3DRS_ZFUNC), N(D3DRS_ALPHAREF), N(D3DRS_ALPHAFUNC),
    N(D3DRS_ALPHABLENDENABLE), N(D3DRS_FOGENABLE), N(D3DRS_SPECULARENABLE), N(D3DRS_FOGCOLOR),
    N(D3DRS_FOGTABLEMODE), N(D3DRS_FOGSTART), N(D3DRS_FOGEND), N(D3DRS_FOGDENSITY), N(D3DRS_TEXTUREFACTOR),
    N(D3DRS_LIGHTING), N(D3DRS_AMBIENT), N(D3DRS_FOGVERTEXMODE), N(D3DRS_COLORVERTEX), N(D3DRS_LOCALVIEWER),
    N(D3DRS_NORMALIZENORMALS), N(D3DRS_DIFFUSEMATERIALSOURCE), N(D3DRS_SPECULARMATERIALSOURCE),
    N(D3DRS_AMBIENTMATERIALSOURCE), N(D3DRS_EMISSIVEMATERIALSOURCE), N(D3DRS_SCISSORTESTENABLE),
};
const Name kStageStates[] = {
    N(D3DTSS_COLOROP), N(D3DTSS_COLORARG1), N(D3DTSS_COLORARG2), N(D3DTSS_ALPHAOP), N(D3DTSS_ALPHAARG1),
    N(D3DTSS_ALPHAARG2), N(D3DTSS_TEXCOORDINDEX), N(D3DTSS_TEXTURETRANSFORMFLAGS),
};
const Name kSamplerStates[] = {
    N(D3DSAMP_ADDRESSU), N(D3DSAMP_ADDRESSV), N(D3DSAMP_MAGFILTER), N(D3DSAMP_MINFILTER), N(D3DSAMP_MIPFILTER),
};
const Name kTransforms[] = {N(D3DTS_VIEW), N(D3DTS_PROJECTION), N(D3DTS_TEXTURE0), N(D3DTS_WORLD)};
const Name kPrimitives[] = {
    N(D3DPT_POINTLIST), N(D3DPT_LINELIST), N(D3DPT_LINESTRIP), N(D3DPT_TRIANGLELIST), N(D3DPT_TRIANGLESTRIP),
    N(D3DPT_TRIANGLEFAN),
};
const Name kBlends[] = {
    N(D3DBLEND_ZERO), N(D3DBLEND_ONE), N(D3DBLEND_SRCCOLOR), N(D3DBLEND_INVSRCCOLOR), N(D3DBLEND_SRCALPHA),
    N(D3DBLEND_INVSRCALPHA), N(D3DBLEND_DESTALPHA), N(D3DBLEND_INVDESTALPHA), N(D3DBLEND_DESTCOLOR),
    N(D3DBLEND_INVDESTCOLOR), N(D3DBLEND_SRCALPHASAT),
};
const Name kCulls[] = {N(D3DCULL_NONE), N(D3DCULL_CW), N(D3DCULL_CCW)};
const Name kZBuffers[] = {N(D3DZB_FALSE), N(D3DZB_TRUE), N(D3DZB_USEW)};
const Name kCompares[] = {
    N(D3DCMP_NEVER), N(D3DCMP_LESS), N(D3DCMP_EQUAL), N(D3DCMP_LESSEQUAL), N(D3DCMP_GREATER), N(D3DCMP_NOTEQUAL),
    N(D3DCMP_GREATEREQUAL), N(D3DCMP_ALWAYS),
};
const Name kFogs[] = {N(D3DFOG_NONE), N(D3DFOG_EXP), N(D3DFOG_EXP2), N(D3DFOG_LINEAR)};
const Name kSources[] = {N(D3DMCS_MATERIAL), N(D3DMCS_COLOR1), N(D3DMCS_COLOR2)};
const Name kShades[] = {N(D3DSHADE_FLAT), N(D3DSHADE_GOURAUD)};
const Name kOps[] = {
    N(D3DTOP_DISABLE), N(D3DTOP_SELECTARG1), N(D3DTOP_SELECTARG2), N(D3DTOP_MODULATE), N(D3DTOP_MODULATE2X),
    N(D3DTOP_MODULATE4X), N(D3DTOP_ADD), N(D3DTOP_ADDSIGNED), N(D3DTOP_SUBTRACT),
};
// Holds only the select values; argument splits off the modifier bits.
const Name kArgs[] = {N(D3DTA_DIFFUSE), N(D3DTA_CURRENT), N(D3DTA_TEXTURE), N(D3DTA_TFACTOR)};
// Texture-coordinate generation modes, which sit in the high 16 bits of the index value.
const Name kCoordSources[] = {
    N(D3DTSS_TCI_PASSTHRU), N(D3DTSS_TCI_CAMERASPACENORMAL), N(D3DTSS_TCI_CAMERASPACEPOSITION),
    N(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR),
};
const Name kTransformFlags[] = {
    N(D3DTTFF_DISABLE), N(D3DTTFF_COUNT1), N(D3DTTFF_COUNT2), N(D3DTTFF_COUNT3), N(D3DTTFF_COUNT4),
};
const Name kAddresses[] = {N(D3DTADDRESS_WRAP), N(D3DTADDRESS_MIRROR), N(D3DTADDRESS_CLAMP)};
const Name kFilters[] = {N(D3DTEXF_NONE), N(D3DTEXF_POINT), N(D3DTEXF_LINEAR)};

#undef N

// Eight uppercase hex digits, for example 255 becomes 0x000000FF.
std::string hex(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(v));
    return buf;
}

// Render states without a specific format print as booleans; values other than 0 and 1 print as
// numbers.
std::string boolean(DWORD v) {
    if (v == 0) return "FALSE";
    if (v == 1) return "TRUE";
    return std::to_string(v);
}

// Converts with dwordToFloat and formats with %g. 2.0 prints as "2", so ".0" is added unless the
// text already holds '.', 'e' or the 'n' of inf or nan.
std::string floating(DWORD v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(dwordToFloat(v)));
    std::string s = buf;
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

std::string argument(DWORD v) {
    // The low bits pick the argument and the flag bits are appended, for example D3DTA_TEXTURE |
    // D3DTA_COMPLEMENT.
    std::string s = lookup(kArgs, v & D3DTA_SELECTMASK);
    if (v & D3DTA_COMPLEMENT) s += " | D3DTA_COMPLEMENT";
    if (v & D3DTA_ALPHAREPLICATE) s += " | D3DTA_ALPHAREPLICATE";
    return s;
}

} // namespace

std::string renderStateName(DWORD state) { return lookup(kRenderStates, state); }
std::string stageStateName(DWORD type) { return lookup(kStageStates, type); }
std::string samplerStateName(DWORD type) { return lookup(kSamplerStates, type); }
std::string transformName(DWORD state) { return lookup(kTransforms, state); }
std::string primitiveName(DWORD type) { return lookup(kPrimitives, type); }

// Picks the value format by state: enum tables for modes, hex for colours, floats for fog start,
// end and density, a plain number for the alpha reference, and booleans for the rest.
std::string renderStateValue(DWORD state, DWORD value) {
    switch (state) {
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND: return lookup(kBlends, value);
    case D3DRS_CULLMODE: return lookup(kCulls, value);
    case D3DRS_ZENABLE: return lookup(kZBuffers, value);
    case D3DRS_ZFUNC:
    case D3DRS_ALPHAFUNC: return lookup(kCompares, value);
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE: return lookup(kFogs, value);
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE: return lookup(kSources, value);
    case D3DRS_SHADEMODE: return lookup(kShades, value);
    case D3DRS_FOGCOLOR:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_AMBIENT: return hex(value);
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY: return floating(value);
    case D3DRS_ALPHAREF: return std::to_string(value);
    default: return boolean(value);
    }
}

std::string stageStateValue(DWORD type, DWORD value) {
    switch (type) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP: return lookup(kOps, value);
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2: return argument(value);
    case D3DTSS_TEXCOORDINDEX: {
        // With a generation mode in the high word, the coordinate index follows it, so 0x00010002
        // prints as D3DTSS_TCI_CAMERASPACENORMAL | 2. With a high word of 0, only the plain index
        // prints.
        std::string s = lookup(kCoordSources, value & 0xFFFF0000u);
        return (value & 0xFFFF0000u) ? s + " | " + std::to_string(value & 0xFFFFu) : std::to_string(value);
    }
    case D3DTSS_TEXTURETRANSFORMFLAGS: return lookup(kTransformFlags, value);
    default: return std::to_string(value);
    }
}

// Address and filter modes have their own tables; other sampler states print as decimal numbers.
std::string samplerStateValue(DWORD type, DWORD value) {
    switch (type) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV: return lookup(kAddresses, value);
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MIPFILTER: return lookup(kFilters, value);
    default: return std::to_string(value);
    }
}
