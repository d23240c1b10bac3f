// The pages over IPv6 loopback in a real browser: a listing with a thumbnail,
// a file, and the chat, which remembers the nickname of the IPv6 client; the
// log names the client in its IPv6 form.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {drawImage, outputMatching, withServerAndBrowser} from './lib.mjs';

async function fill(root, page) {
    fs.writeFileSync(path.join(root, 'photo.jpg'), await drawImage(page, 320, 240, 'image/jpeg'));
    fs.writeFileSync(path.join(root, 'notes.txt'), 'notes over six');
}

// Machines and containers without IPv6 have no ::1 to test against.
function hasLoopbackV6() {
    try {
        return fs.readFileSync('/proc/net/if_inet6', 'utf8').includes('0'.repeat(31) + '1 ');
    } catch {
        return false;
    }
}

function inputFrame(page) {
    return page.frames().find((frame) => /\/input\.html$|\/post\.html$/.test(frame.url()));
}

test(
    'ipv6: listing, thumbnail, file and chat nickname over [::1]', {skip: !hasLoopbackV6()},
    async () => {
        await withServerAndBrowser({fill}, async ({server, page}) => {
            const base = `http://[::1]:${server.port}`;
            await page.goto(`${base}/`);
            const names = await page.$$eval(
                '#FileTable td:nth-child(2) a', (links) => links.map((a) => a.textContent));
            assert.deepEqual(names, ['notes.txt', 'photo.jpg']);
            await page.getByText('Show all thumbnails').first().click();
            await page.waitForFunction(
                () => document.querySelectorAll('img[name="TnImg"].TnLoaded').length === 1);

            const file = await page.goto(`${base}/notes.txt`);
            assert.equal(file.status(), 200);
            assert.equal(await file.text(), 'notes over six');

            await page.goto(`${base}/*chat/`);
            await page.frame({name: 'MsgFrame'}).waitForSelector('body');
            const form = inputFrame(page);
            await form.locator('input[name="nick"][type="text"]').fill('Sechs');
            await form.locator('input[name="txt"]').fill('hallo');
            await Promise.all(
                [form.waitForURL(/\/post\.html$/), form.locator('input[type="submit"]').click()]);
            // A fresh chat page knows the client by its IPv6 address and offers
            // its nickname again.
            await page.goto(`${base}/*chat/`);
            await page.frame({name: 'MsgFrame'}).waitForSelector('body');
            assert.equal(
                await inputFrame(page).locator('input[name="nick"]').inputValue(), 'Sechs');

            const logged = /\s::1\s+notes\.txt/;
            assert.match(await outputMatching(server, logged), logged);
        });
    });
