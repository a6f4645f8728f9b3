// The display host of the web page: the canvas's WebGL context (antialiased, opaque, with depth)
// with the fixed-function translation on it, the canvas's drawable size followed by the scenes'
// letterboxed projection, and the viewer's keys and buttons: Left and Right step the figure's
// texture_selector as in the program, Escape and the right button ask the show to end, and so do a
// long press and a two-finger tap on a touch screen. The page
// itself (index.html) sizes the canvas, offers the start and full screen.
//
// Threads: the browser's main thread only.
#pragma once

// Makes the context on the page's canvas, current, with the translation's state and the scenes'
// GL defaults; installs the input handlers. false, after saying why on stderr, without WebGL.
bool page_host_open();
// Sets the viewport and projection again when the canvas's drawable size changed; every frame.
void page_host_follow_canvas();
// Whether the viewer asked the show to end since the last call (Escape, the right button, a long
// press or two fingers); every frame, which is also when a finger held is found long enough.
bool page_host_take_end_request();
// The frame drawn whole: what the translation still holds batched is drawn now, before the page's
// callback returns and the browser presents the canvas (the page's swap); at the end of every frame.
void page_host_present();
