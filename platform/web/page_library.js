// The page's side of page_bridge.h; each function hands over to chroma80Page (page.js).
mergeInto(LibraryManager.library, {
  chroma80_page_present: function (rgba, width, height, x, y, changedWidth, changedHeight) {
    chroma80Page.present(rgba, width, height, x, y, changedWidth, changedHeight);
  },
  chroma80_page_watch_area: function (area) {
    // HEAP32 is looked up at each change: it is a new view once the memory grows.
    chroma80Page.watchArea(area === 0 ? null : function (given) {
      HEAP32[area >> 2] = given[0];
      HEAP32[(area >> 2) + 1] = given[1];
      HEAP32[(area >> 2) + 2] = given[2] ? 1 : 0;
    });
  },
  chroma80_page_canvas: function (width, height, pans, x, y, cellWidth, cellHeight) {
    chroma80Page.canvas(width, height, pans !== 0, x, y, cellWidth, cellHeight);
  },
  chroma80_page_seconds_since_midnight: function () {
    return chroma80Page.secondsSinceMidnight();
  },
  chroma80_page_wait__deps: ['$Asyncify'],
  chroma80_page_wait: function (milliseconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      chroma80Page.sleep(milliseconds, wakeUp);
    });
  },
  chroma80_page_audio_frame: function () {
    return chroma80Page.audioFrame();
  },
  chroma80_page_audio_rate: function () {
    return chroma80Page.audioRate();
  },
  chroma80_page_audio_play: function (samples, count, startFrame) {
    chroma80Page.audioPlay(samples, count, startFrame);
  },
  chroma80_page_menu_shown: function (shown, letters) {
    chroma80Page.menuShown(shown !== 0, UTF8ToString(letters));
  },
  chroma80_page_screen: function (title, pattern) {
    chroma80Page.screen(UTF8ToString(title), pattern !== 0);
  },
  chroma80_page_setting: function (name, out, size) {
    const value = chroma80Page.setting(UTF8ToString(name));
    if (value === null) return -1;
    HEAPU8.set(value.subarray(0, Math.max(0, size)), out);
    return value.length;
  },
  chroma80_page_program_ended: function (ended) {
    chroma80Page.programEnded(ended !== 0, '');
  },
  chroma80_page_fault: function (message) {
    chroma80Page.programEnded(true, 'chroma80 stopped: ' + UTF8ToString(message) + '.');
  },
});
