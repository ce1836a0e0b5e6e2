"use strict";
// Draws one chart of an object that the program publishes on its WebChannel, and redraws it on
// every change of the charted property. The embedding view names everything in the query:
//   channel   the WebChannel's WebSocket URL (with its per-login path)
//   object    the id the object is published under
//   kind      "area", "pie", "bar" or "tree"
//   property  the object's JSON property to draw
//   select    optional: the list a click selects its entry in (selectInQmlList) instead of opening
//   theme     "light" or "dark"
// A click only ever asks the program to open or select an object; the program decides the rest.
(function () {
    const HourMs = 3600000;
    // Spans up to two days are drawn per hour, longer ones per local day.
    const HourlySpanLimitMs = 2 * 24 * HourMs;

    // Which slot a click on an entry of a property calls when no list is to be selected.
    const OpenSlots = {
        echartTaskPieData: "openTask",
        echartProjectPieData: "openProject",
        echartBarData: "openTask",
    };

    // What the page shows: status "connecting", "drawing" (until the chart has settled after its
    // animation), "drawn" or "error".
    const page = {
        status: "connecting",
        chart: null,
        redraws: 0,
        // Guid of each drawn bar series, in series order.
        seriesGuids: [],
    };
    window.chartPage = page;

    function parameters(search) {
        const query = new URLSearchParams(search);
        return {
            channel: query.get("channel") || "",
            object: query.get("object") || "",
            kind: query.get("kind") || "",
            property: query.get("property") || "",
            select: query.get("select") || "",
            theme: query.get("theme") === "dark" ? "dark" : "light",
        };
    }

    function pad(number) {
        return number < 10 ? "0" + number : String(number);
    }

    // "3:05 h" for 3 hours 5 minutes.
    function hoursText(seconds) {
        const minutes = Math.round(seconds / 60);
        return Math.floor(minutes / 60) + ":" + pad(minutes % 60) + " h";
    }

    function bucketStart(ms, hourly) {
        const date = new Date(ms);
        if (hourly)
            date.setMinutes(0, 0, 0);
        else
            date.setHours(0, 0, 0, 0);
        return date.getTime();
    }

    // Local days step by the calendar so that days with a clock change keep their midnight.
    function nextBucket(start, hourly) {
        if (hourly)
            return start + HourMs;
        const date = new Date(start);
        date.setDate(date.getDate() + 1);
        return date.getTime();
    }

    // The bucket starts covering [first, last]; at least one.
    function bucketAxis(first, last, hourly) {
        const starts = [bucketStart(first, hourly)];
        for (let next = nextBucket(starts[0], hourly); next < last; next = nextBucket(next, hourly))
            starts.push(next);
        return starts;
    }

    // Index of the bucket holding ms: the last start not after it.
    function bucketIndex(starts, ms) {
        let low = 0;
        let high = starts.length - 1;
        while (low < high) {
            const middle = (low + high + 1) >> 1;
            if (starts[middle] <= ms)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    }

    // Hours of each bucket covered by the [start, end] pairs.
    function hoursPerBucket(starts, efforts, hourly) {
        const hours = starts.map(() => 0);
        for (const effort of efforts) {
            const begin = Number(effort[0]);
            const end = Number(effort[1]);
            for (let index = bucketIndex(starts, begin); index < starts.length && starts[index] < end; ++index) {
                const bucketEnd = index + 1 < starts.length ? starts[index + 1] : nextBucket(starts[index], hourly);
                const part = Math.min(end, bucketEnd) - Math.max(begin, starts[index]);
                if (part > 0)
                    hours[index] += part / HourMs;
            }
        }
        return hours.map((value) => Math.round(value * 100) / 100);
    }

    // One point per bucket start and one at the end of the last bucket, so that the last
    // bucket's hours show over its whole width too.
    function stepPoints(starts, hours, hourly) {
        const points = starts.map((start, index) => [start, hours[index]]);
        if (starts.length)
            points.push([nextBucket(starts[starts.length - 1], hourly), hours[hours.length - 1]]);
        return points;
    }

    function areaOption(series) {
        let first = Infinity;
        let last = -Infinity;
        for (const entry of series) {
            for (const effort of entry.efforts || []) {
                first = Math.min(first, Number(effort[0]));
                last = Math.max(last, Number(effort[1]));
            }
        }
        const hourly = !isFinite(first) || last - first <= HourlySpanLimitMs;
        const starts = isFinite(first) ? bucketAxis(first, last, hourly) : [];
        return {
            tooltip: { trigger: "axis" },
            legend: { type: "scroll", top: 0 },
            grid: { left: 40, right: 16, top: 32, bottom: 24, containLabel: true },
            xAxis: { type: "time" },
            yAxis: { type: "value", name: "h" },
            series: series.map((entry) => {
                const meta = entry.meta || {};
                const hours = hoursPerBucket(starts, entry.efforts || [], hourly);
                return {
                    id: entry.guid,
                    name: meta.name || meta.displayId || entry.guid,
                    type: "line",
                    stack: "efforts",
                    areaStyle: {},
                    symbol: "none",
                    // A bucket's hours hold from its start to the next one.
                    step: "end",
                    color: meta.color,
                    data: stepPoints(starts, hours, hourly),
                };
            }),
        };
    }

    function pieOption(value) {
        const entries = value.data || [];
        const sum = value.meta ? value.meta.sum : 0;
        return {
            tooltip: { trigger: "item", formatter: (item) => item.name + ": " + hoursText(item.value) },
            title: { text: entries.length ? hoursText(sum || 0) : "", left: "center", top: "center" },
            series: [{
                type: "pie",
                radius: ["45%", "75%"],
                data: entries.map((entry) => ({
                    name: entry.name || "",
                    value: entry.seconds,
                    guid: entry.guid,
                    itemStyle: entry.itemStyle,
                })),
            }],
        };
    }

    function axisLabel(ms, resolution) {
        const date = new Date(ms);
        const day = pad(date.getDate()) + "." + pad(date.getMonth() + 1) + ".";
        const time = pad(date.getHours()) + ":" + pad(date.getMinutes());
        if (resolution === "day")
            return time;
        if (resolution === "week")
            return day + " " + time;
        if (resolution === "year")
            return day + date.getFullYear();
        return day;
    }

    function barOption(value) {
        const axis = (value.meta && value.meta.xAxis) || [];
        const resolution = value.meta ? value.meta.resolution : "";
        const series = value.data || [];
        page.seriesGuids = series.map((entry) => (entry.dataObject ? entry.dataObject.guid : ""));
        return {
            tooltip: { trigger: "axis" },
            grid: { left: 40, right: 16, top: 32, bottom: 24, containLabel: true },
            xAxis: { type: "category", data: axis.map((ms) => axisLabel(ms, resolution)) },
            yAxis: { type: "value", name: "h" },
            series: series.map((entry) => {
                const buckets = entry.quantizedEfforts || {};
                return {
                    name: entry.name || "",
                    type: "bar",
                    stack: "hours",
                    color: entry.color,
                    data: axis.map((ms, index) => (buckets[String(index)] ? buckets[String(index)].value : 0)),
                };
            }),
        };
    }

    // "#aarrggbb" (alpha first, as the program writes colours) as CSS.
    function cssColor(color) {
        if (typeof color !== "string" || !/^#[0-9a-fA-F]{8}$/.test(color))
            return color;
        const alpha = parseInt(color.substr(1, 2), 16) / 255;
        const channel = (offset) => parseInt(color.substr(offset, 2), 16);
        return "rgba(" + channel(3) + "," + channel(5) + "," + channel(7) + "," + alpha.toFixed(3) + ")";
    }

    function treeEntry(entry) {
        const result = Object.assign({}, entry);
        if (entry.label)
            result.label = Object.assign({}, entry.label, { color: cssColor(entry.label.color) });
        result.children = (entry.children || []).map(treeEntry);
        // A parent shows only as the frame and title bar around its children.
        if (result.children.length && entry.itemStyle)
            result.itemStyle = Object.assign({}, entry.itemStyle, { borderColor: entry.itemStyle.color });
        return result;
    }

    function treeOption(value) {
        // Without entries there is nothing to frame: the treemap would still draw an empty root
        // and its path bar, a bright strip on the dark page.
        if (!(value.data || []).length)
            return { series: [] };
        return {
            tooltip: { formatter: (item) => item.name + ": " + hoursText(item.value || 0) },
            series: [{
                type: "treemap",
                roam: false,
                nodeClick: "zoomToNode",
                breadcrumb: { show: true },
                // Projects and parent tasks name their area above their children.
                upperLabel: { show: true, height: 20 },
                // The invisible root above the published entries gets no title bar of its own.
                levels: [{ itemStyle: { borderWidth: 0, gapWidth: 2 }, upperLabel: { show: false } }],
                data: (value.data || []).map(treeEntry),
            }],
        };
    }

    const Options = { area: areaOption, pie: pieOption, bar: barOption, tree: treeOption };

    function showMessage(text) {
        page.status = "error";
        const element = document.getElementById("chart");
        element.textContent = text;
    }

    function draw(params, value) {
        const option = Options[params.kind](value || {});
        option.backgroundColor = "transparent";
        page.chart.setOption(option, { notMerge: true });
        page.redraws += 1;
        // Nothing to draw settles at once: the chart reports no finished drawing then.
        page.status = option.series.length ? "drawing" : "drawn";
    }

    function guidOfClick(params, event) {
        if (params.kind === "bar")
            return page.seriesGuids[event.seriesIndex] || "";
        if (params.kind === "pie" && event.data)
            return event.data.guid || event.data.name || "";
        return "";
    }

    function onClick(params, source, event) {
        const guid = guidOfClick(params, event);
        if (!guid)
            return;
        if (params.select) {
            if (typeof source.selectInQmlList === "function")
                source.selectInQmlList(guid, params.select);
            return;
        }
        const slot = OpenSlots[params.property];
        if (slot && typeof source[slot] === "function")
            source[slot](guid);
    }

    function start(params, source) {
        const element = document.getElementById("chart");
        page.chart = echarts.init(element, params.theme === "dark" ? "dark" : null);
        page.chart.on("click", (event) => onClick(params, source, event));
        page.chart.on("finished", () => {
            if (page.status === "drawing")
                page.status = "drawn";
        });
        window.addEventListener("resize", () => page.chart.resize());
        draw(params, source[params.property]);
        const changed = source[params.property + "Changed"];
        if (changed)
            changed.connect(() => draw(params, source[params.property]));
    }

    function connect(params) {
        document.body.className = params.theme;
        if (!params.channel || !params.object || !Options[params.kind] || !params.property) {
            showMessage("Das Diagramm wurde unvollständig aufgerufen.");
            return;
        }
        const socket = new WebSocket(params.channel);
        socket.onerror = () => showMessage("Die Verbindung zum Programm ist gescheitert.");
        socket.onopen = () => {
            new QWebChannel(socket, (channel) => {
                const source = channel.objects[params.object];
                if (!source || !(params.property in source)) {
                    showMessage("Die Daten des Diagramms sind nicht verfügbar.");
                    return;
                }
                start(params, source);
            });
        };
    }

    window.addEventListener("load", () => connect(parameters(window.location.search)));
})();
