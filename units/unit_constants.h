// The unit tuning values, read once at start-up from the sections UNIT, CRITICAL, DANGER, MINIMAP,
// EXP, R_ATT, C_BOUNS and KILL of the gameplay settings into the globals below (named by their keys,
// lower case). The settings file holds every one of them: a missing section or key is fatal, naming
// the file, the section and the key, and so is a value that the unit rules divide by and that would
// make them divide by 0 (F_FALLR or C_BONUSL of 0, MAXDEXS not above MINDEXS, FALL_E not above
// FALL_S). A value converts up to its first character that is not part of the number; an empty one
// gives 0. Keys marked "kept" are read and used by nothing.
#pragma once

#include <cstdint>

namespace unit_constants {

// UNIT: movement and timing
extern int32_t body_r, max_w_c, init_w_c, wk_dist, horse_wd /* kept */, ld_fm_dt, reach_dt, fell_dur,
    invc_dur, clb_idle;
extern float ai_move;
extern int32_t mindexs, maxdexs;
extern float idle2_ch, idle3_ch, idle_cc, stop_cc;
extern int16_t peff_r;
extern int32_t upg_time, levelarr, levstep;
// UNIT: hit points, energy and attributes
extern int16_t str_hp, def_hp;
extern float def_fall, def_hp_r;
extern int32_t recov_hp, recov_mp, recov_t, egatk_mp, egatk_hp, hatk_mp /* kept */;
extern int16_t hp_per, ep_per, str_per, def_per, dex_per, lds_per;
// UNIT: combat
extern int32_t arw_ath /* kept */, arw_time /* kept */, max_com, com_lim /* kept */, com_time /* kept */,
    com_cons /* kept */, cri_diff;
extern float critexp;
extern int32_t mor_nor;
extern float mor_ch_u, mor_ch_t;
extern int32_t wp_damg;
extern int16_t str_dam, dex_dam;
extern int32_t amr_def;
extern float amrexdef, sie_udam;
extern int16_t def_rat;
extern int32_t f_attack, f_defend, arr_accu, blockper, blockang, arr_fall, t_fallf, v_fallf, f_fallr;
// UNIT: drop item chances (percent) of soldiers and captains by class
extern int16_t linf_di, hinf_di, pole_di, mace_di, arc_di, cro_di, lcap_di, hcap_di, pcap_di, mcap_di,
    acap_di, ccap_di;
// UNIT: hiring
extern int32_t bri_comm, bri_capt;
// CRITICAL
extern int32_t fade_in1, fade_in2, glow_in1, glow_in2, glow_in3, fade_dur /* kept */, fade_out /* kept */;
// DANGER, MINIMAP, EXP
extern float indanger;
extern int32_t vision_r;
extern float ld_exp, mem_exp;
// R_ATT
extern int32_t fall_s, fall_e;
extern float dist_p;
// C_BOUNS
extern int32_t c_bonusl, m_bonusl, e_bonusl;
// KILL
extern int32_t ep_nor, ep_cap, ep_gen;

}  // namespace unit_constants

// One tuning value: where it is read from and where it goes.
struct UnitConstant {
  enum Type : uint8_t { I16, I32, FLOAT };
  const char* section;
  const char* key;
  Type type;
  void* value;
};

// The values in their reading order.
const UnitConstant* unit_constant_table(int& count);

// Reads every value from `game_play_res`.
void load_unit_constants();
// The text of a value converted as the loader converts it: up to the first character that is not
// part of the number; no number gives 0. Integers are held to their type's range.
int32_t unit_constant_integer(const char* text, UnitConstant::Type type);
float unit_constant_real(const char* text);
