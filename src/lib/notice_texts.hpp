#pragma once

// What the window tells the player when the editor's engine fails, in every backend.
namespace tarion2::notice_texts {

// The page was loaded again after its engine failed; whatever was not saved is gone.
inline constexpr const char* editor_restarted = "편집기가 멈춰서 다시 시작했습니다. 저장하지 않은 변경 내용은 사라졌습니다.";

// The engine failed again and again within a minute: the editor is left as it is.
inline constexpr const char* restarts_stopped =
    "편집기가 계속 멈춰서 다시 시작하지 않았습니다. 프로그램을 닫고 다시 실행해 주세요.";

// The engine was asked for the editor and has not answered.
inline constexpr const char* engine_did_not_start =
    "편집기를 띄우는 WebView2 런타임이 시작되지 않았습니다. 프로그램을 닫고 다시 실행해 주세요.";

// The button that closes a notice.
inline constexpr const char* close_notice = "닫기";

} // namespace tarion2::notice_texts
