#pragma once

/// The app's custom events: every name posted through the engine's event dispatcher. Panels and the
/// profile post them; the main scene hears them. None carries user data.
namespace events {

/// The quiz's last answer is in and the side is stored.
inline constexpr char kQuestionsDone[] = "QuestionsDone";
/// The result panel's button was tapped: play begins.
inline constexpr char kEnterGame[] = "EnterGame";
/// A power change of the saber view has ended.
inline constexpr char kButtonPowerUpdate[] = "ButtonPowerUpdate";
/// The app went to the background.
inline constexpr char kCallBackTurnOff[] = "CallBack-TurnOff";
/// The app came back to the foreground.
inline constexpr char kCallBackActive[] = "CallBack-Active";

} // namespace events
