// Reads the PNG files the program writes and the browser's screenshots: 8-bit RGB or RGBA, or
// indexed with 1, 2, 4 or 8 bits a pixel, not interlaced. Gives { width, height, rgb } with three bytes a pixel, row by row.
'use strict';
const fs = require('fs');
const zlib = require('zlib');

function paeth(left, up, upLeft) {
  const estimate = left + up - upLeft;
  const toLeft = Math.abs(estimate - left);
  const toUp = Math.abs(estimate - up);
  const toUpLeft = Math.abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

function decodePng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let offset = 8;
  let header = null;
  let palette = null;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
                 colour: body[9], interlace: body[12] };
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const indexed = header && header.colour === 3 && palette !== null &&
                  [1, 2, 4, 8].includes(header.depth);
  if (!header || header.interlace !== 0 ||
      !(indexed || (header.depth === 8 && (header.colour === 2 || header.colour === 6)))) {
    throw new Error('only 8-bit RGB or RGBA and indexed PNGs without interlacing are read here');
  }
  const channels = indexed ? 1 : header.colour === 2 ? 3 : 4;
  // The filters work on bytes, a pixel's worth apart (at least one byte).
  const stride = Math.ceil(header.width * channels * header.depth / 8);
  const step = Math.max(1, channels * header.depth / 8);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const pixels = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= step ? pixels[y * stride + x - step] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const upLeft = x >= step && y > 0 ? pixels[(y - 1) * stride + x - step] : 0;
      const predictors = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)];
      if (filter > 4) throw new Error('bad PNG filter ' + filter);
      pixels[y * stride + x] = (line[x] + predictors[filter]) & 0xff;
    }
  }
  const rgb = Buffer.alloc(header.width * header.height * 3);
  for (let y = 0; y < header.height; ++y) {
    for (let x = 0; x < header.width; ++x) {
      const i = y * header.width + x;
      if (indexed) {
        const bit = x * header.depth;
        const byte = pixels[y * stride + (bit >> 3)];
        const index = (byte >> (8 - header.depth - (bit & 7))) & ((1 << header.depth) - 1);
        palette.copy(rgb, i * 3, index * 3, index * 3 + 3);
      } else {
        pixels.copy(rgb, i * 3, y * stride + x * channels, y * stride + x * channels + 3);
      }
    }
  }
  return { width: header.width, height: header.height, rgb };
}

function readPng(path) {
  return decodePng(fs.readFileSync(path));
}

module.exports = { decodePng, readPng };
