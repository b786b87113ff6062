#pragma once
// The quota panel: the used space in large figures with its bar, and the lines
// "Speicherplatz (Gesamt):", "Belegt:" and "Frei:" followed directly by the sizes. A small
// second bar (placed by the window, below everything else) shows the same fraction.

#include <QWidget>
#include <cstdint>

namespace qb::ui {

class TGraphicProgressBar;
class TTDBLabel;

class TQuotaPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TQuotaPanel(QWidget* parent = nullptr);

  // The host's ShowQuota: `bytesTotal` below 0 means the server tells no quota; total and
  // free read "unbekannt" then, and `bytesUsed` is what this backup set takes.
  void ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal);
  // The small bar elsewhere in the window that shows the fraction too (may be null).
  void SetBottomBar(TGraphicProgressBar* bar);

  TTDBLabel* ValueLabel() const { return value_; }
  TTDBLabel* TotalLabel() const { return total_; }
  TTDBLabel* UsedLabel() const { return used_; }
  TTDBLabel* FreeLabel() const { return free_; }
  TGraphicProgressBar* Bar() const { return bar_; }
  TGraphicProgressBar* BottomBar() const { return bottomBar_; }

 private:
  TTDBLabel* title_;
  TTDBLabel* value_;                          // LB_Quota_Value
  TTDBLabel* total_;                          // LB_QuotaGesamt
  TTDBLabel* used_;                           // LB_QuotaBelegt
  TTDBLabel* free_;                           // LB_QuotaFrei
  TGraphicProgressBar* bar_;                  // GPB_Quota
  TGraphicProgressBar* bottomBar_ = nullptr;  // GPB_QuotaUnten (the window's)
};

// A byte count as the windows show it ("    1,50 KB"; the unit words of the shared unit).
QString FormatBytes(std::int64_t bytes);

}  // namespace qb::ui
