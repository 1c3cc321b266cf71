/*
 * Defines the tuning globals and fills them from the gameplay settings through one table. Each
 * table row ties a section and key to the address and type of a global; load_unit_constants walks
 * the rows, fetches the text of each and converts it with the function for its type. Only when all
 * are stored does it check the values that serve as divisors, because some checks compare two of
 * them. The globals have no lock and no later refresh here, so loading has to come before any code
 * that uses them.
 */
#include "units/unit_constants.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/error_reporter.h"
#include "game/game_play_res.h"

namespace unit_constants {

// Until load_unit_constants has run, these globals all read 0, including those used as divisors.
// The declared type of each must agree with the type tag in its TABLE row.
int32_t body_r = 0;
int32_t max_w_c = 0;
int32_t init_w_c = 0;
int32_t wk_dist = 0;
int32_t horse_wd = 0;
int32_t ld_fm_dt = 0;
int32_t reach_dt = 0;
int32_t fell_dur = 0;
int32_t invc_dur = 0;
int32_t clb_idle = 0;
float ai_move = 0;
int32_t mindexs = 0;
int32_t maxdexs = 0;
float idle2_ch = 0;
float idle3_ch = 0;
float idle_cc = 0;
float stop_cc = 0;
int16_t peff_r = 0;
int32_t upg_time = 0;
int32_t levelarr = 0;
int32_t levstep = 0;
int16_t str_hp = 0;
int16_t def_hp = 0;
float def_fall = 0;
float def_hp_r = 0;
int32_t recov_hp = 0;
int32_t recov_mp = 0;
int32_t recov_t = 0;
int32_t egatk_mp = 0;
int32_t egatk_hp = 0;
int32_t hatk_mp = 0;
int16_t hp_per = 0;
int16_t ep_per = 0;
int16_t str_per = 0;
int16_t def_per = 0;
int16_t dex_per = 0;
int16_t lds_per = 0;
int32_t arw_ath = 0;
int32_t arw_time = 0;
int32_t max_com = 0;
int32_t com_lim = 0;
int32_t com_time = 0;
int32_t com_cons = 0;
int32_t cri_diff = 0;
float critexp = 0;
int32_t mor_nor = 0;
float mor_ch_u = 0;
float mor_ch_t = 0;
int32_t wp_damg = 0;
int16_t str_dam = 0;
int16_t dex_dam = 0;
int32_t amr_def = 0;
float amrexdef = 0;
float sie_udam = 0;
int16_t def_rat = 0;
int32_t f_attack = 0;
int32_t f_defend = 0;
int32_t arr_accu = 0;
int32_t blockper = 0;
int32_t blockang = 0;
int32_t arr_fall = 0;
int32_t t_fallf = 0;
int32_t v_fallf = 0;
int32_t f_fallr = 0;
int16_t linf_di = 0;
int16_t hinf_di = 0;
int16_t pole_di = 0;
int16_t mace_di = 0;
int16_t arc_di = 0;
int16_t cro_di = 0;
int16_t lcap_di = 0;
int16_t hcap_di = 0;
int16_t pcap_di = 0;
int16_t mcap_di = 0;
int16_t acap_di = 0;
int16_t ccap_di = 0;
int32_t bri_comm = 0;
int32_t bri_capt = 0;
int32_t fade_in1 = 0;
int32_t fade_in2 = 0;
int32_t glow_in1 = 0;
int32_t glow_in2 = 0;
int32_t glow_in3 = 0;
int32_t fade_dur = 0;
int32_t fade_out = 0;
float indanger = 0;
int32_t vision_r = 0;
float ld_exp = 0;
float mem_exp = 0;
int32_t fall_s = 0;
int32_t fall_e = 0;
float dist_p = 0;
int32_t c_bonusl = 0;
int32_t m_bonusl = 0;
int32_t e_bonusl = 0;
int32_t ep_nor = 0;
int32_t ep_cap = 0;
int32_t ep_gen = 0;

}  // namespace unit_constants

namespace {

using namespace unit_constants;

// The addresses are stored as void*, so the compiler cannot check a tag against its variable. An
// I32 tag on an int16_t would write four bytes into two and overwrite whatever follows. The
// strings are the lookup keys exactly as spelled, C_BOUNS included. A new value needs a definition
// above, a declaration in the header, a row here and a higher count in the assertion below.
constexpr UnitConstant TABLE[] = {
    {"UNIT", "BODY_R", UnitConstant::I32, &body_r},
    {"UNIT", "MAX_W_C", UnitConstant::I32, &max_w_c},
    {"UNIT", "INIT_W_C", UnitConstant::I32, &init_w_c},
    {"UNIT", "WK_DIST", UnitConstant::I32, &wk_dist},
    {"UNIT", "HORSE_WD", UnitConstant::I32, &horse_wd},
    {"UNIT", "LD_FM_DT", UnitConstant::I32, &ld_fm_dt},
    {"UNIT", "REACH_DT", UnitConstant::I32, &reach_dt},
    {"UNIT", "FELL_DUR", UnitConstant::I32, &fell_dur},
    {"UNIT", "INVC_DUR", UnitConstant::I32, &invc_dur},
    {"UNIT", "CLB_IDLE", UnitConstant::I32, &clb_idle},
    {"UNIT", "AI_MOVE", UnitConstant::FLOAT, &ai_move},
    {"UNIT", "MINDEXS", UnitConstant::I32, &mindexs},
    {"UNIT", "MAXDEXS", UnitConstant::I32, &maxdexs},
    {"UNIT", "IDLE2_CH", UnitConstant::FLOAT, &idle2_ch},
    {"UNIT", "IDLE3_CH", UnitConstant::FLOAT, &idle3_ch},
    {"UNIT", "IDLE_CC", UnitConstant::FLOAT, &idle_cc},
    {"UNIT", "STOP_CC", UnitConstant::FLOAT, &stop_cc},
    {"UNIT", "PEFF_R", UnitConstant::I16, &peff_r},
    {"UNIT", "UPG_TIME", UnitConstant::I32, &upg_time},
    {"UNIT", "LEVELARR", UnitConstant::I32, &levelarr},
    {"UNIT", "LEVSTEP", UnitConstant::I32, &levstep},
    {"UNIT", "STR_HP", UnitConstant::I16, &str_hp},
    {"UNIT", "DEF_HP", UnitConstant::I16, &def_hp},
    {"UNIT", "DEF_FALL", UnitConstant::FLOAT, &def_fall},
    {"UNIT", "DEF_HP_R", UnitConstant::FLOAT, &def_hp_r},
    {"UNIT", "RECOV_HP", UnitConstant::I32, &recov_hp},
    {"UNIT", "RECOV_MP", UnitConstant::I32, &recov_mp},
    {"UNIT", "RECOV_T", UnitConstant::I32, &recov_t},
    {"UNIT", "EGATK_MP", UnitConstant::I32, &egatk_mp},
    {"UNIT", "EGATK_HP", UnitConstant::I32, &egatk_hp},
    {"UNIT", "HATK_MP", UnitConstant::I32, &hatk_mp},
    {"UNIT", "HP_PER", UnitConstant::I16, &hp_per},
    {"UNIT", "EP_PER", UnitConstant::I16, &ep_per},
    {"UNIT", "STR_PER", UnitConstant::I16, &str_per},
    {"UNIT", "DEF_PER", UnitConstant::I16, &def_per},
    {"UNIT", "DEX_PER", UnitConstant::I16, &dex_per},
    {"UNIT", "LDS_PER", UnitConstant::I16, &lds_per},
    {"UNIT", "ARW_ATH", UnitConstant::I32, &arw_ath},
    {"UNIT", "ARW_TIME", UnitConstant::I32, &arw_time},
    {"UNIT", "MAX_COM", UnitConstant::I32, &max_com},
    {"UNIT", "COM_LIM", UnitConstant::I32, &com_lim},
    {"UNIT", "COM_TIME", UnitConstant::I32, &com_time},
    {"UNIT", "COM_CONS", UnitConstant::I32, &com_cons},
    {"UNIT", "CRI_DIFF", UnitConstant::I32, &cri_diff},
    {"UNIT", "CRITEXP", UnitConstant::FLOAT, &critexp},
    {"UNIT", "MOR_NOR", UnitConstant::I32, &mor_nor},
    {"UNIT", "MOR_CH_U", UnitConstant::FLOAT, &mor_ch_u},
    {"UNIT", "MOR_CH_T", UnitConstant::FLOAT, &mor_ch_t},
    {"UNIT", "WP_DAMG", UnitConstant::I32, &wp_damg},
    {"UNIT", "STR_DAM", UnitConstant::I16, &str_dam},
    {"UNIT", "DEX_DAM", UnitConstant::I16, &dex_dam},
    {"UNIT", "AMR_DEF", UnitConstant::I32, &amr_def},
    {"UNIT", "AMREXDEF", UnitConstant::FLOAT, &amrexdef},
    {"UNIT", "SIE_UDAM", UnitConstant::FLOAT, &sie_udam},
    {"UNIT", "DEF_RAT", UnitConstant::I16, &def_rat},
    {"UNIT", "F_ATTACK", UnitConstant::I32, &f_attack},
    {"UNIT", "F_DEFEND", UnitConstant::I32, &f_defend},
    {"UNIT", "ARR_ACCU", UnitConstant::I32, &arr_accu},
    {"UNIT", "BLOCKPER", UnitConstant::I32, &blockper},
    {"UNIT", "BLOCKANG", UnitConstant::I32, &blockang},
    {"UNIT", "ARR_FALL", UnitConstant::I32, &arr_fall},
    {"UNIT", "T_FALLF", UnitConstant::I32, &t_fallf},
    {"UNIT", "V_FALLF", UnitConstant::I32, &v_fallf},
    {"UNIT", "F_FALLR", UnitConstant::I32, &f_fallr},
    {"UNIT", "LINF_DI", UnitConstant::I16, &linf_di},
    {"UNIT", "HINF_DI", UnitConstant::I16, &hinf_di},
    {"UNIT", "POLE_DI", UnitConstant::I16, &pole_di},
    {"UNIT", "MACE_DI", UnitConstant::I16, &mace_di},
    {"UNIT", "ARC_DI", UnitConstant::I16, &arc_di},
    {"UNIT", "CRO_DI", UnitConstant::I16, &cro_di},
    {"UNIT", "LCAP_DI", UnitConstant::I16, &lcap_di},
    {"UNIT", "HCAP_DI", UnitConstant::I16, &hcap_di},
    {"UNIT", "PCAP_DI", UnitConstant::I16, &pcap_di},
    {"UNIT", "MCAP_DI", UnitConstant::I16, &mcap_di},
    {"UNIT", "ACAP_DI", UnitConstant::I16, &acap_di},
    {"UNIT", "CCAP_DI", UnitConstant::I16, &ccap_di},
    {"UNIT", "BRI_COMM", UnitConstant::I32, &bri_comm},
    {"UNIT", "BRI_CAPT", UnitConstant::I32, &bri_capt},
    {"CRITICAL", "FADE_IN1", UnitConstant::I32, &fade_in1},
    {"CRITICAL", "FADE_IN2", UnitConstant::I32, &fade_in2},
    {"CRITICAL", "GLOW_IN1", UnitConstant::I32, &glow_in1},
    {"CRITICAL", "GLOW_IN2", UnitConstant::I32, &glow_in2},
    {"CRITICAL", "GLOW_IN3", UnitConstant::I32, &glow_in3},
    {"CRITICAL", "FADE_DUR", UnitConstant::I32, &fade_dur},
    {"CRITICAL", "FADE_OUT", UnitConstant::I32, &fade_out},
    {"DANGER", "INDANGER", UnitConstant::FLOAT, &indanger},
    {"MINIMAP", "VISION_R", UnitConstant::I32, &vision_r},
    {"EXP", "LD_EXP", UnitConstant::FLOAT, &ld_exp},
    {"EXP", "MEM_EXP", UnitConstant::FLOAT, &mem_exp},
    {"R_ATT", "FALL_S", UnitConstant::I32, &fall_s},
    {"R_ATT", "FALL_E", UnitConstant::I32, &fall_e},
    {"R_ATT", "DIST_P", UnitConstant::FLOAT, &dist_p},
    {"C_BOUNS", "C_BONUSL", UnitConstant::I32, &c_bonusl},
    {"C_BOUNS", "M_BONUSL", UnitConstant::I32, &m_bonusl},
    {"C_BOUNS", "E_BONUSL", UnitConstant::I32, &e_bonusl},
    {"KILL", "EP_NOR", UnitConstant::I32, &ep_nor},
    {"KILL", "EP_CAP", UnitConstant::I32, &ep_cap},
    {"KILL", "EP_GEN", UnitConstant::I32, &ep_gen},
};
// Stops the build when a row is added or lost without the count being changed too.
static_assert(sizeof TABLE / sizeof TABLE[0] == 98);

// Used for the error texts only. While no path is recorded, the default resource name stands in,
// so that the message still names a file.
const char* settings_file() {
  return game_play_res.path[0] ? game_play_res.path : "RESOURCE\\GAMEPLAY.RES";
}

// Values the unit rules divide by: refused here, before any unit exists.
void refuse_divisors() {
  // Only 0 itself is refused; a negative value passes. The checks run in a fixed order, so with
  // several bad values the first one here is reported first.
  if (f_fallr == 0)
    error_reporter.fatal("%s, section UNIT, key F_FALLR: the value must not be 0", settings_file());
  // Equal limits are refused as well, since their difference would be 0: with MINDEXS 10, a
  // MAXDEXS of 10 fails and 11 passes.
  if (maxdexs <= mindexs)
    error_reporter.fatal("%s, section UNIT, key MAXDEXS: the value %d must be above MINDEXS (%d)",
                         settings_file(), maxdexs, mindexs);
  // The same rule for the other pair: FALL_S 100 with FALL_E 100 fails, while 101 leaves a
  // difference of 1.
  if (fall_e <= fall_s)
    error_reporter.fatal("%s, section R_ATT, key FALL_E: the value %d must be above FALL_S (%d)",
                         settings_file(), fall_e, fall_s);
  if (c_bonusl == 0)
    error_reporter.fatal("%s, section C_BOUNS, key C_BONUSL: the value must not be 0", settings_file());
}

}  // namespace

// Gives callers the same rows the loader uses. The array is static, so the pointer stays valid for
// the whole run and must not be freed; count is overwritten, whatever it held.
const UnitConstant* unit_constant_table(int& count) {
  count = static_cast<int>(sizeof TABLE / sizeof TABLE[0]);
  return TABLE;
}

// The text must not be null, because strtol reads it straight away. Any type other than I16 gets
// the 32-bit range.
int32_t unit_constant_integer(const char* text, UnitConstant::Type type) {
  // Base 10 is fixed, so a leading 0 does not mean octal: "010" gives 10. "12abc" gives 12, "3.7"
  // gives 3 and "abc" gives 0. A number too large for long comes back as the nearest limit of
  // long, which the clamps below then handle.
  const long v = std::strtol(text, nullptr, 10);
  // Clamping here keeps the loader's later narrowing from wrapping: "40000" becomes 32767, where a
  // bare cast would give -25536.
  if (type == UnitConstant::I16) return static_cast<int32_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
  // This clamp matters where long is wider than 32 bits; where it is 32 bits, strtol has already
  // limited the value.
  return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// Unlike the integers, a real is not clamped: a number too large for float becomes infinity.
// Exponents are accepted, so "2.5e1" gives 25, and the decimal separator is that of the current C
// locale.
float unit_constant_real(const char* text) {
  return std::strtof(text, nullptr);
}

void load_unit_constants() {
  for (const UnitConstant& c : TABLE) {
    const char* text = game_play_res.value(c.section, c.key);
    // The tag selects both the conversion and the width of the write, so each case casts the
    // address back to the type of the variable behind it.
    switch (c.type) {
      case UnitConstant::I16:
        *static_cast<int16_t*>(c.value) = static_cast<int16_t>(unit_constant_integer(text, c.type));
        break;
      case UnitConstant::I32:
        *static_cast<int32_t*>(c.value) = unit_constant_integer(text, c.type);
        break;
      case UnitConstant::FLOAT:
        *static_cast<float*>(c.value) = unit_constant_real(text);
        break;
    }
  }
  // Has to follow the loop: earlier, one half of a compared pair could still hold its initial 0
  // and be refused wrongly.
  refuse_divisors();
}
