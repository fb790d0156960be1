// The page's half of the browser driver (web.cpp), built into each program's .js before the
// run time. The page (page.html.in) has the canvas with id "display", an element with id
// "messages" for what the program says and one with id "status" for the status line; its body
// names the program (data-program).
//
// What the page offers tests and people: when the program ends, document.body.dataset.status is
// its exit status and the status line says so; window.orvaneSnaps maps each snap of a key script
// to a PNG data URL; window.orvaneFrames counts the frames presented.

var orvanePage = (() => {
  const canvas = document.getElementById('display');
  const context = canvas.getContext('2d', {alpha: false});
  const messages = document.getElementById('messages');
  const statusLine = document.getElementById('status');
  const program = document.body.dataset.program;
  const query = new URLSearchParams(location.search);

  // The immediate state of every key by set-1 scan code, as the keyboard service reads it: a key
  // pressed and released between two polls is never seen.
  const keys = new Uint8Array(256);
  const scanCodes = new Map();  // KeyboardEvent.code to scan code, from the one table of keys
  // Keys the browser would scroll the page with.
  const scrollKeys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Space', 'PageUp',
                              'PageDown', 'Home', 'End']);
  addEventListener('keydown', (event) => {
    const scanCode = scanCodes.get(event.code);
    if (scanCode) keys[scanCode] = 0x80;
    if (scrollKeys.has(event.code)) event.preventDefault();
    if (event.code === 'F11') {
      event.preventDefault();
      toggleFullScreen();
    }
  });
  addEventListener('keyup', (event) => {
    const scanCode = scanCodes.get(event.code);
    if (scanCode) keys[scanCode] = 0;
  });
  // Keys let go while another window has the focus would otherwise stay down.
  addEventListener('blur', () => keys.fill(0));

  // The page is the full screen; a click or F11 asks the browser for its own.
  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else {
      document.documentElement.requestFullscreen().catch(
          (error) => console.warn(`full screen refused: ${error.message}`));
    }
  }
  addEventListener('click', () => {
    if (!document.fullscreenElement) toggleFullScreen();
  });

  // A present waits for the next animation frame, or without wait for the browser's next turn;
  // either way the browser runs in between, and a hidden tab, which has no animation frames,
  // pauses the loop.
  const turns = new MessageChannel();
  let nextTurn = null;
  turns.port1.onmessage = () => nextTurn();
  function nextFrame(wait) {
    window.orvaneFrames++;
    return new Promise((resolve) => {
      if (wait || document.hidden) {
        requestAnimationFrame(() => resolve());
      } else {
        nextTurn = resolve;
        turns.port2.postMessage(0);
      }
    });
  }

  // The canvas's pixels come straight from the program's memory.
  let image = null;
  function pixelsAt(rgba, width, height) {
    return new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
  }
  // Puts rows top to top + rows of the frame; every call is a frame presented.
  function put(rgba, width, height, top, rows) {
    // Memory that grows is a new buffer: the old view would be empty.
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba ||
        image.width !== width || image.height !== height) {
      image = new ImageData(pixelsAt(rgba, width, height), width, height);
    }
    context.putImageData(image, 0, 0, 0, top, width, rows);
  }

  // A key script named by ?keys= is fetched relative to the page before the program starts and
  // put at the same path in the program's file system, where it is read as on the desktop. One
  // that cannot be fetched is not there, and the program says so.
  let scriptFolder = '/';
  function fetchKeyScript() {
    const names = query.getAll('keys');
    if (names.length !== 1 || names[0] === '') return;  // the program refuses these itself
    const file = PATH.normalize('/' + names[0]);
    scriptFolder = PATH.dirname(file);
    addRunDependency('keys');
    fetch(new URL(names[0], location.href))
        .then((response) => (response.ok ? response.arrayBuffer() : null))
        .then((bytes) => {
          if (!bytes) return;
          FS.mkdirTree(scriptFolder);
          FS.writeFile(file, new Uint8Array(bytes));
        })
        .catch(() => {})
        .finally(() => removeRunDependency('keys'));
  }

  function keepSnap(file, rgba, width, height) {
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    picture.getContext('2d').putImageData(
        new ImageData(pixelsAt(rgba, width, height), width, height), 0, 0);
    const name = PATH_FS.relative(scriptFolder, PATH.normalize('/' + file));
    window.orvaneSnaps[name] = picture.toDataURL('image/png');
  }

  function say(line) {
    const shown = document.createElement('div');
    shown.textContent = line;
    messages.append(shown);
  }

  // The end of the run: the last frame stays on the canvas, the status line goes below it.
  function end(status) {
    statusLine.textContent = `Orvane ended with status ${status}`;
    document.body.dataset.status = status;
  }

  window.orvaneSnaps = {};
  window.orvaneFrames = 0;
  // Ending the process unwinds the program's stack as a thrown ExitStatus; from inside an
  // animation frame it arrives here, and it is no error.
  addEventListener('unhandledrejection', (event) => {
    if (event.reason instanceof ExitStatus) event.preventDefault();
  });

  Module.thisProgram = program;  // messages name the program as on the desktop
  Module.print = (line) => console.log(line);
  // Standard error goes to the console (the trace too); the program's own messages, which start
  // with its name, also to the page.
  Module.printErr = (line) => {
    console.error(line);
    if (line.startsWith(program + ': ')) say(line);
  };
  Module.preRun = [fetchKeyScript];
  // The page starts the program itself: the run time would take main's return at the program's
  // first wait for its end.
  Module.noInitialRun = true;
  Module.onRuntimeInitialized = () => {
    try {
      _main();
    } catch (thrown) {
      if (!(thrown instanceof ExitStatus)) throw thrown;  // it ended before its first wait
    }
  };
  Module.quit = (status, toThrow) => {
    end(status);
    throw toThrow;
  };
  Module.onAbort = (what) => {
    say(`${program}: stopped: ${what}`);
    statusLine.textContent = 'Orvane stopped';
  };

  return {
    query,
    setTitle: (caption) => { document.title = caption; },
    resize: (width, height) => {
      canvas.width = width;
      canvas.height = height;
      image = null;
    },
    show: () => { canvas.hidden = false; },
    put,
    nextFrame,
    addKey: (code, scanCode) => scanCodes.set(code, scanCode),
    readKeys: (state) => HEAPU8.set(keys, state),
    keepSnap,
  };
})();
