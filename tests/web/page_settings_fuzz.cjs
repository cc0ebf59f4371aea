// The page's reading of its address, fuzzed for a bounded time: random addresses built from the
// characters that matter to it (%, hexadecimal digits, &, =, +, #, ?, NUL, non-ASCII, lone
// surrogates) never throw; written in ASCII they give the names and the values (as UTF-8, U+FFFD
// where the bytes are none) that URLSearchParams gives; a character beyond ASCII reads as its
// UTF-8 written as %HH (node's URLSearchParams gets those wrong, so it is no judge there); and any
// bytes at all, written as %HH or as themselves, come back exactly.
//   node page_settings_fuzz.cjs PAGE_INPUT.js [SECONDS] [SEED]
'use strict';
const path = require('path');

const input = require(path.resolve(process.argv[2] || 'platform/web/page_input.js'));
const seconds = Number(process.argv[3] || 5);
const seed = Number(process.argv[4] || Date.now() % 1000000);

// xorshift32: the same seed gives the same inputs, so a failure can be run again.
let state = seed || 1;
function random(below) {
  state ^= state << 13;
  state ^= state >>> 17;
  state ^= state << 5;
  return (state >>> 0) % below;
}

const kPieces = ['%', '%', '%2', '%20', '%00', '%E2%80%A8', '%C3', '%A9', '%ff', '%zz', '&', '&',
                 '=', '=', '+', '#', '?', 'keys', 'cycle', 'k', 'c', 'Down', '1', '0', 'a', 'F',
                 'e', '9', '\u0000', '\u00e9', '\u2028', '\ud83d\ude00', '\ud800', '\udc00', ' ',
                 '%%', '%2B', '%26', '%3D', '\ufeff', '%EF%BB%BF'];
function randomAddress() {
  let text = random(4) === 0 ? '' : '#';
  for (let count = random(24); count > 0; --count) text += kPieces[random(kPieces.length)];
  return text;
}

// The address with every character beyond ASCII written as its UTF-8 in %HH.
function asciiOnly(address) {
  let text = '';
  for (const character of address) {
    if (character.charCodeAt(0) < 0x80) {
      text += character;
    } else {
      for (const byte of new TextEncoder().encode(character)) {
        text += '%' + byte.toString(16).toUpperCase().padStart(2, '0');
      }
    }
  }
  return text;
}

const sameSettings = (first, second) => first.size === second.size &&
    [...first].every(([name, value]) => second.has(name) &&
                     Buffer.compare(Buffer.from(value), Buffer.from(second.get(name))) === 0);

const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
let failures = 0;
function fail(what, address) {
  failures += 1;
  if (failures <= 10) console.log('FAIL: ' + what + ' for ' + JSON.stringify(address));
}

function checkAgainstBrowser(written) {
  let settings;
  const address = asciiOnly(written);
  try {
    settings = input.hashSettings(address);
    if (!sameSettings(settings, input.hashSettings(written))) {
      fail('not as its ASCII spelling ' + JSON.stringify(address) + ' reads', written);
      return;
    }
  } catch (error) {
    fail('threw ' + error, written);
    return;
  }
  const params = new URLSearchParams(address.startsWith('#') ? address.slice(1) : address);
  const names = [...new Set(params.keys())];
  if (names.join('\u0001') !== [...settings.keys()].join('\u0001')) {
    fail('names ' + JSON.stringify([...settings.keys()]) + ', the browser\'s ' +
         JSON.stringify(names), address);
    return;
  }
  for (const name of names) {
    const value = settings.get(name);
    if (!(value instanceof Uint8Array) || decoder.decode(value) !== params.get(name)) {
      fail(`value of ${JSON.stringify(name)}: ${JSON.stringify(decoder.decode(value))}, the ` +
           `browser's ${JSON.stringify(params.get(name))}`, address);
    }
  }
}

// Bytes written as an address would carry them: %HH (either case) or, where it stands for
// itself, the character.
function checkRoundTrip() {
  const value = Uint8Array.from({ length: random(300) }, () => random(256));
  let written = '#keys=';
  for (const byte of value) {
    const plain = byte > 0x20 && byte < 0x7f && !'%&+#'.includes(String.fromCharCode(byte));
    if (plain && random(2) === 0) {
      written += String.fromCharCode(byte);
    } else if (byte === 0x20 && random(2) === 0) {
      written += '+';
    } else {
      const hex = byte.toString(16).padStart(2, '0');
      written += '%' + (random(2) === 0 ? hex : hex.toUpperCase());
    }
  }
  const got = input.hashSettings(written).get('keys');
  if (!got || got.length !== value.length || got.some((byte, i) => byte !== value[i])) {
    fail('the bytes did not come back', written);
  }
}

const until = Date.now() + seconds * 1000;
let runs = 0;
while (Date.now() < until && failures === 0) {
  for (let i = 0; i < 200; ++i) {
    checkAgainstBrowser(randomAddress());
    checkRoundTrip();
    runs += 1;
  }
}
console.log(`${runs} addresses and as many byte strings in ${seconds} s (seed ${seed}): ` +
            (failures === 0 ? 'all as the browser reads them' : failures + ' failures'));
process.exit(failures === 0 ? 0 : 1);
