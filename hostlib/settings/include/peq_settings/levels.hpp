// Output levels: the largest gain of the cascade the record runs, for an
// automatic preamp, and the preamp as the text formats write it.
#pragma once

#include <string>

#include "peq_settings/settings.hpp"

namespace peq_settings {

// The largest gain in dB, over every frequency from 0 Hz to half the rate,
// of the response of the coefficient words of any group the record runs on
// a stream of `channels` channels (in zero-phase mode each band runs twice,
// with the gains the tool delivers); 0 for a record that never boosts.
double peak_gain_db(const Settings &settings, int rate, int channels);
// The preamp that brings that peak to 0 dB: minus the peak, never a boost.
double automatic_preamp_db(const Settings &settings, int rate, int channels);

// A preamp as a text: the value to a millionth of a dB, trailing zeros
// dropped down to `min_decimals` ("-6.8", "-12.49", "-5.3" for -3.1 - 2.2),
// so that reading it back gives the same text.
std::string preamp_text(double db, int min_decimals);

}  // namespace peq_settings
