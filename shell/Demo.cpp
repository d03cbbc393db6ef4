/*
 * Holds the demo as named text scripts, one command per line, with # starting a comment. The first
 * part answers the quiz towards the light side, and the second goes to the dark side and on
 * through sabers, duel mode and settings. Shot numbers run on from one part to the next, 01 to 07
 * and then 08 to 22, so a new shot in the middle shifts the later names.
 */
#include "Demo.h"

// Positions are those of a 1080 x 1920 screen (a 270 x 480 canvas).
const std::vector<DemoPart>& demoParts() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Taps use canvas units, a quarter of the screen's: 135 220 is 540 880 on the screen,
    // halfway across.
    static const std::vector<DemoPart> parts{
        {"light side", R"(# a first run: the second answer of every question sums to 5, the light side
launch
wait 1
shot 01-quiz-question-1.png
tap 135 220
wait 1
shot 02-quiz-question-2.png
tap 135 220
wait 1
shot 03-quiz-question-3.png
tap 135 220
wait 1
shot 04-quiz-question-4.png
tap 135 220
wait 1
shot 05-quiz-question-5.png
tap 135 220
wait 1
shot 06-result-light-side.png
tap 135 70           # Take your lightsaber!
wait 1
shot 07-anakin-ignited.png
)"},
        {"dark side", R"(# a first run: No, To be in peace, Black, Depends, Depends sum to 7, the dark side
launch
wait 1
tap 135 220
wait 1
tap 135 220
wait 1
tap 135 220
wait 1
tap 135 108
wait 1
tap 135 220
wait 1
shot 08-result-dark-side.png
tap 135 70
wait 0.25
shot 09-kylo-ren-ignited.png
wait 0.5
shot 10-kylo-ren-side-lasers.png
# a swing and a clash
accel 0 0 -1
accel 0.6 0 -1
accel 0.6 0 -1
accel 2.1 0 -1
wait 0.3
# the next dark sabers, lit
tap 54.130435 65.86957
wait 1
shot 11-darth-maul.png
tap 54.130435 65.86957
wait 1
shot 12-darth-vader-covered.png
# switched off, then over to the light side
tap 54.130435 190.21739
wait 0.5
shot 13-saber-off.png
tap 54.130435 123.69565
wait 1
shot 14-light-side-anakin-off.png
tap 54.130435 190.21739
wait 1
shot 15-anakin-ignited.png
tap 54.130435 123.69565
wait 1
tap 54.130435 123.69565
wait 1
shot 16-qui-gon-ignited.png
# duel mode: clashes flash the torch
tap 215.86957 123.69565
wait 0.5
accel 0 0 -1
accel 1.8 0.2 -1
wait 0.1
shot 17-duel-clash.png
# the settings panel
tap 215.86957 65.86957
wait 0.1
shot 18-settings-sliding-in.png
wait 0.5
shot 19-settings.png
tap 225 373
wait 0.2
shot 20-settings-sound-off.png
tap 225 373
tap 250 460
wait 1
shot 21-back-to-play.png
background
foreground
wait 0.5
shot 22-after-background.png
)"},
    };
    return parts;
}
