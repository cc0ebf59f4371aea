// Reads the PNG files the program writes and the browser's screenshots: 8-bit RGB or RGBA, not
// interlaced. Gives { width, height, rgb } with three bytes a pixel, row by row.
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
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
                 colour: body[9], interlace: body[12] };
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  if (!header || header.depth !== 8 || header.interlace !== 0 ||
      (header.colour !== 2 && header.colour !== 6)) {
    throw new Error('only 8-bit RGB or RGBA PNGs without interlacing are read here');
  }
  const channels = header.colour === 2 ? 3 : 4;
  const stride = header.width * channels;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const pixels = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const upLeft = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const predictors = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)];
      if (filter > 4) throw new Error('bad PNG filter ' + filter);
      pixels[y * stride + x] = (line[x] + predictors[filter]) & 0xff;
    }
  }
  const rgb = Buffer.alloc(header.width * header.height * 3);
  for (let i = 0; i < header.width * header.height; ++i) {
    pixels.copy(rgb, i * 3, i * channels, i * channels + 3);
  }
  return { width: header.width, height: header.height, rgb };
}

function readPng(path) {
  return decodePng(fs.readFileSync(path));
}

module.exports = { decodePng, readPng };
