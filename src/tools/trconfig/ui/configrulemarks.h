#pragma once

#include "common/configimage.h"

class TFormConfiguration;

// The editor's check boxes as the rule marks see them: a box is set when checked, and a mark paints
// the panel behind it.
class TConfigRuleMarks : public TRuleMarkHost {
public:
    explicit TConfigRuleMarks(TFormConfiguration& form) : FForm(form) {}
    bool IsElementSet(int tag) override;
    bool MarkElement(int tag, uint32_t normal, uint32_t mark) override;
    void PaintElement(int tag, uint32_t colour) override;
    // The colour behind a box (normal when the box does not exist).
    uint32_t PanelColour(int tag) const;
    // Every box back to the normal colour.
    void ClearMarks();

private:
    TFormConfiguration& FForm;
};
