// Any data view, counted: InstrumentedView<IntensityImageView>(stats, parent) is an
// IntensityImageView whose prepare step and doUpdate also fill `stats`. Works for every
// ViewBase whose doUpdate a subclass may call (protected).
#pragma once

#include "ViewBase.h"
#include "ViewStats.h"

#include <QElapsedTimer>

#include <utility>

template <class View>
class InstrumentedView final : public View {
public:
    template <class... Arguments>
    explicit InstrumentedView(ViewStats& stats, Arguments&&... arguments)
        : View(std::forward<Arguments>(arguments)...), stats(stats)
    {
    }
    ~InstrumentedView() override { this->stopUpdates(); }

    void prepareUpdate(DepthDataSetPtr data) override
    {
        stats.accepted.fetch_add(1);
        View::prepareUpdate(std::move(data));
    }

protected:
    void doUpdate(DepthDataSetPtr data) override
    {
        QElapsedTimer timer;
        timer.start();
        View::doUpdate(std::move(data));
        stats.updateMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        ++stats.shown;
    }

private:
    ViewStats& stats;
};
