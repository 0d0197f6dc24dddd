// What a second start tells: one WARN line always, and a notice when the
// running agent is another version or could not be woken.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "temel/gunlukcu.h"
#include "temel/hata.h"
#include "ui/arayuz.h"

namespace ajan {

inline constexpr std::string_view kZatenCalisiyorMesaji =
    "zaten çalışan bir uzak-destek örneği var; bu örnek kapanıyor";

// Shown when the running agent could not be woken and runs the same version.
inline constexpr std::string_view kZatenCalisiyorMetni =
    "Tervan uzak destek zaten çalışıyor.\n\nErişim kodu penceresi açıktır — görev çubuğunda \"Tervan uzak "
    "destek\" penceresine bakın (başka pencerelerin arkasında kalmış olabilir).\n\nPencereyi bulamazsanız destek "
    "görevlisine bildirin.";

// Logs the second start and shows the version-mismatch text `surumMetni`
// (when not empty) or, when the wake-up failed, the already-running text;
// nothing is shown without a dialog interface or when dialogs cannot be shown.
boost::asio::awaitable<void> ikinciOrnekBildir(std::shared_ptr<ui::Arayuz> arayuz,
                                               std::shared_ptr<const temel::Gunlukcu> log, temel::Belki<> uyandirma,
                                               std::string surumMetni);

}  // namespace ajan
