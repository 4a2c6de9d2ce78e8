// SPDX-License-Identifier: MIT
// The page calls of page_calls.h. Each hands its work to the page's host
// object, given to the module factory as `quorlaneHost`.
mergeInto(LibraryManager.library, {
  quorlane_page_write: function (bytes, size) {
    Module['quorlaneHost'].write(HEAPU8.slice(bytes, bytes + size));
  },
  quorlane_page_read_input: function (buffer, capacity) {
    const chunk = Module['quorlaneHost'].takeInput(capacity);
    HEAPU8.set(chunk, buffer);
    return chunk.length;
  },
  quorlane_page_wait__deps: ['$Asyncify'],
  // Always through handleSleep, also when it need not sleep: when the
  // program is woken, this call runs again to end the rewinding of its
  // stack, and by then input is waiting.
  quorlane_page_wait: function (timeout_ms, for_key) {
    const host = Module['quorlaneHost'];
    return Asyncify.handleSleep(function (wakeUp) {
      if (timeout_ms === 0 || host.inputWaiting()) {
        wakeUp();
      } else {
        host.sleep(timeout_ms, wakeUp, for_key !== 0);
      }
    });
  },
  quorlane_page_lock_bits: function () {
    return Module['quorlaneHost'].lockBits();
  },
  quorlane_page_tone: function (frequency_hz, at_ms) {
    Module['quorlaneHost'].tone(frequency_hz, at_ms);
  },
  quorlane_page_beep: function () {
    Module['quorlaneHost'].beep();
  },
  quorlane_page_print: function (text, size) {
    Module['quorlaneHost'].print(UTF8ArrayToString(HEAPU8, text, size));
  },
  quorlane_page_ended: function (status) {
    Module['quorlaneHost'].ended(status);
  },
});
