import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/timetracking"

// The timeline view as a person uses it, over the fixture's fill (two rows, one skip, a due
// date): every item stands at the backend's coordinates, "now" included, the overview window pans and zooms,
// stepping walks to neighbouring bars (panning to one outside the span), a click hands on the
// effort's guid.
Item {
    id: window
    width: 900
    height: 400

    Component {
        id: viewComponent
        TimelineView {
            width: window.width
            height: window.height
            backend: TimelineBackend {}
        }
    }

    SignalSpy {
        id: activated
        signalName: "effortActivated"
    }

    TestCase {
        name: "TimelineView"
        when: windowShown

        readonly property int hour: 3600

        function makeView(begin, end) {
            const view = createTemporaryObject(viewComponent, window)
            verify(view)
            timelineFixture.fill(view.backend)
            if (begin !== undefined)
                view.backend.setTimespan(begin, end)
            waitForRendering(view)
            return view
        }

        function item(view, name) {
            const found = findChild(view, name)
            verify(found, name)
            return found
        }

        function xOf(view, timestamp) {
            return view.backend.viewportXCoordinateFromTimestamp(timestamp, view.contentWidth)
        }

        function test_placement_data() {
            const b = timelineFixture.base
            const day = 24 * hour
            return [
                { tag: "whole loaded time", begin: undefined, end: undefined,
                  bars: ["e1", "e2", "e3", "e4"], skip: true, dated: true },
                { tag: "first morning", begin: b - hour, end: b + 7 * hour, bars: ["e1", "e2", "e4"], skip: false,
                  dated: true },
                { tag: "three weeks later", begin: b + 19 * day + hour, end: b + 21 * day, bars: ["e3"], skip: false,
                  dated: false }
            ]
        }

        function test_placement(data) {
            const view = makeView(data.begin, data.end)
            const tops = {}
            for (const guid of data.bars) {
                const bar = item(view, "timeline.bar." + guid)
                const event = bar.event
                verify(bar.visible, guid)
                fuzzyCompare(bar.x, xOf(view, event.beginTimestamp), 0.5, guid)
                fuzzyCompare(bar.x + bar.width, xOf(view, event.endTimestamp), 0.5, guid)
                tops[guid] = bar.mapToItem(view, 0, 0).y
            }
            // Bars of one row share its line; Ben's row stands below Anna's.
            if (tops.e1 !== undefined) {
                compare(tops.e2, tops.e1)
                verify(tops.e4 > tops.e1)
            }
            // The due date and "now" (10:30 on the first morning) stand in the first two spans.
            const due = findChild(view, "timeline.point.t1." + TimelineSemantics.DueDate)
            const now = item(view, "timeline.now")
            compare(due !== null, data.dated)
            compare(now.visible, data.dated)
            if (data.dated) {
                fuzzyCompare(due.x + due.width / 2, xOf(view, timelineFixture.base + 6 * hour), 0.5)
                fuzzyCompare(now.x + now.width / 2, xOf(view, timelineFixture.base + 150 * 60), 0.5)
            }

            const skip = findChild(view, "timeline.skip.0")
            compare(skip !== null && skip.visible, data.skip)
            if (data.skip) {
                compare(skip.width, 50)
                fuzzyCompare(skip.x, xOf(view, skip.skip.beginTimestamp), 0.5)
                verify(skip.x >= item(view, "timeline.bar.e2").x + item(view, "timeline.bar.e2").width)
                verify(skip.x + skip.width <= item(view, "timeline.bar.e3").x + 0.5)
            }
            // The week scale reads the backend's calendar-week texts.
            verify(/^KW \d+$/.test(item(view, "timeline.scale.weeks.0").label),
                   item(view, "timeline.scale.weeks.0").label)
        }

        function test_overviewDrag_data() {
            return [
                { tag: "pan", handle: "timeline.overview.pan", dx: 40, beginMoves: 1, endMoves: 1 },
                { tag: "begin handle", handle: "timeline.overview.begin", dx: 30, beginMoves: 1, endMoves: 0 },
                { tag: "end handle", handle: "timeline.overview.end", dx: -30, beginMoves: 0, endMoves: -1 }
            ]
        }

        function test_overviewDrag(data) {
            const b = timelineFixture.base
            const view = makeView(b - 20 * hour, b + 4 * hour)
            const backend = view.backend
            const begin = backend.beginTimestamp
            const end = backend.endTimestamp
            const handle = item(view, data.handle)
            mouseDrag(handle, handle.width / 2, handle.height / 2, data.dx, 0)
            tryVerify(function() { return backend.beginTimestamp !== begin || backend.endTimestamp !== end })
            const tolerance = 60
            const moved = function(now, before) {
                return now - before > tolerance ? 1 : (before - now > tolerance ? -1 : 0)
            }
            compare(moved(backend.beginTimestamp, begin), data.beginMoves)
            compare(moved(backend.endTimestamp, end), data.endMoves)
            if (data.tag === "pan")
                verify(Math.abs((backend.endTimestamp - backend.beginTimestamp) - (end - begin)) <= tolerance)
            // The window follows the new span.
            waitForRendering(view)
            const windowItem = item(view, "timeline.overview.window")
            fuzzyCompare(windowItem.x, backend.overviewXCoordinateFromTimestamp(backend.beginTimestamp,
                                                                                windowItem.parent.width), 0.5)
        }

        function test_wheelZoomsAboutThePointer() {
            const b = timelineFixture.base
            const view = makeView(b - 20 * hour, b + 4 * hour)
            const backend = view.backend
            const span = backend.endTimestamp - backend.beginTimestamp
            const area = item(view, "timeline.overview.wheel")
            mouseWheel(area, area.width / 20, area.height / 2, 0, 120)
            tryVerify(function() { return backend.endTimestamp - backend.beginTimestamp < span })
        }

        function test_stepping() {
            const view = makeView()
            const bar = function(guid) { return item(view, "timeline.bar." + guid).event }
            const next = item(view, "timeline.next")
            const previous = item(view, "timeline.previous")
            // Nothing selected: the first bar in view; then along the row.
            mouseClick(next)
            compare(view.selectedEvent, bar("e1"))
            mouseClick(next)
            compare(view.selectedEvent, bar("e2"))
            mouseClick(previous)
            compare(view.selectedEvent, bar("e1"))

            // A neighbour outside the span: the span moves to it, keeping its length.
            const b = timelineFixture.base
            view.backend.setTimespan(b - 20 * hour, b + 4 * hour)
            mouseClick(next)
            compare(view.selectedEvent.relatedGuid, "e2")
            const span = view.backend.endTimestamp - view.backend.beginTimestamp
            mouseClick(next)
            compare(view.selectedEvent.relatedGuid, "e3")
            verify(view.backend.beginTimestamp <= view.selectedEvent.beginTimestamp)
            verify(view.selectedEvent.endTimestamp <= view.backend.endTimestamp)
            compare(view.backend.endTimestamp - view.backend.beginTimestamp, span)
            // The last bar of the row: nothing further.
            mouseClick(next)
            compare(view.selectedEvent.relatedGuid, "e3")
        }

        function test_clickOpensTheEffort() {
            const view = makeView()
            activated.clear()
            activated.target = view
            const bar = item(view, "timeline.bar.e4")
            mouseClick(bar)
            compare(activated.count, 1)
            compare(activated.signalArguments[0][0], "e4")
            compare(view.selectedEvent, bar.event)
        }
    }
}
