// The editor page as it opens: structure, texts, input limits, initial state, tabs,
// keyboard access and the parts of the look that layout decides.
import assert from 'node:assert/strict';
import { pageTest } from './harness.mjs';

// Everything the user reads or types into, in document order.
function pageOutline() {
  const panel = document.querySelector('body > .panel');
  const field = input => ({ id: input.id, label: input.labels[0]?.textContent ?? null, min: input.min,
    max: input.max, value: input.value, placeholder: input.placeholder });
  return {
    lang: document.documentElement.lang,
    charset: document.characterSet,
    viewport: document.querySelector('meta[name=viewport]').content,
    title: document.title,
    heading: document.querySelector('body > h1').textContent,
    bodyChildren: [...document.body.children].filter(n => n.tagName !== 'SCRIPT').map(n => n.tagName),
    sections: [...panel.querySelectorAll('.section-title')].map(n => n.textContent),
    dropZone: ['#dropZone.upload-area #uploadBtn.upload-btn', '#dropZone.upload-area #fileName.file-name']
      .map(s => document.querySelector(s)?.textContent),
    warning: panel.querySelector('.warning-box').textContent,
    rules: panel.querySelectorAll(':scope > hr').length,
    globals: ['money', 'fame', 'cookScore'].map(id => ({
      ...field(document.getElementById(id)),
      hint: document.getElementById(id).closest('.field-row').querySelector('.hint')?.textContent })),
    tabs: [...panel.querySelectorAll('.char-tabs > .char-tab')].map(n => n.textContent),
    panels: [...panel.querySelectorAll('.char-panel')].map(p => ({
      id: p.id, fields: [...p.querySelectorAll('.stat-grid > .field-row input')].map(field),
      hints: p.querySelectorAll('.hint').length })),
    buttons: [...panel.querySelectorAll('.btn-row > button')].map(b => [b.className, b.id, b.textContent, b.disabled]),
    status: [document.getElementById('status').className, document.getElementById('status').textContent],
    order: [...panel.children].map(n => n.id || n.className || n.tagName),
  };
}

const STAT_ROWS = [['level', '레벨', '1', '99', '1'], ['exp', '경험치', '0', '4294967295', '0'],
  ['str', '체력', '1', '255', '0'], ['mag', '마법력', '1', '255', '0'], ['def', '방어력', '1', '255', '0'],
  ['acc', '정확도', '1', '255', '0']];

function expectedPanel(key) {
  return {
    id: `panel-${key}`,
    fields: STAT_ROWS.map(([stat, label, min, max, value]) => ({
      id: key === 'kini' ? stat : `${key}-${stat}`, label, min, max, value, placeholder: '' })),
    hints: 0,
  };
}

pageTest('the page holds every section, field, limit and text in order', async page => {
  assert.deepEqual(await page.evaluate(pageOutline), {
    lang: 'ko',
    charset: 'UTF-8',
    viewport: 'width=device-width, initial-scale=1.0',
    title: '타리온2 세이브 에디터',
    heading: '타리온2 세이브 에디터',
    bodyChildren: ['H1', 'MAIN'],
    sections: ['📂 세이브 파일 선택', '💰 머니(돈)', '⭐ 명성치', '🍳 요리점수', '⚔️ 캐릭터 스탯'],
    dropZone: ['클릭하거나 여기에 .sav 파일을 끌어다 놓으세요', '선택된 파일 없음'],
    warning: '⚠️ 반드시 원본 파일을 백업한 후 사용하세요! 수정된 값이 게임에 즉시 반영됩니다.',
    rules: 3,
    globals: [
      { id: 'money', label: '보유 금액', min: '0', max: '9999999', value: '0', placeholder: '0', hint: '최대 9,999,999' },
      { id: 'fame', label: '명성치', min: '0', max: '999999', value: '0', placeholder: '', hint: '현재 명성' },
      { id: 'cookScore', label: '요리점수', min: '0', max: '999999', value: '0', placeholder: '', hint: '요리 실력' },
    ],
    tabs: ['🌸 키니', '⚔️ 론', '✨ 프레아', '💜 샤린'],
    panels: ['kini', 'ron', 'prea', 'sharin'].map(expectedPanel),
    buttons: [['btn-load', '', '📥 값 불러오기', false], ['btn-save', 'saveBtn', '💾 파일 저장', true]],
    status: ['status info', "파일을 선택한 후 '값 불러오기'를 클릭하세요."],
    order: ['section-title', 'dropZone', 'warning-box', 'section-title', 'field-row', 'HR', 'section-title',
      'field-row', 'HR', 'section-title', 'field-row', 'HR', 'section-title', 'char-tabs',
      'panel-kini', 'panel-ron', 'panel-prea', 'panel-sharin', 'btn-row', 'status'],
  });
  const input = await page.evaluate(() => {
    const node = document.getElementById('fileInput');
    return { parent: node.parentElement.id, type: node.type, accept: node.accept, multiple: node.multiple,
      shown: node.getClientRects().length > 0 };
  });
  assert.deepEqual(input, { parent: 'dropZone', type: 'file', accept: '.sav', multiple: false, shown: false });
});

// Which tab is active, selected and in the tab order, and which panels show.
function tabState() {
  return [...document.querySelectorAll('.char-tab')].map(tab => {
    const panel = document.getElementById(tab.getAttribute('aria-controls'));
    return [tab.textContent, tab.classList.contains('active'), tab.getAttribute('aria-selected'), tab.tabIndex,
      panel.classList.contains('active'), panel.getClientRects().length > 0];
  });
}

function expectedTabs(activeIndex) {
  return ['🌸 키니', '⚔️ 론', '✨ 프레아', '💜 샤린'].map((text, i) => {
    const on = i === activeIndex;
    return [text, on, String(on), on ? 0 : -1, on, on];
  });
}

pageTest('tabs switch the visible character panel and announce the selected tab', async page => {
  assert.equal(await page.evaluate(() => document.querySelector('.char-tabs').getAttribute('role')), 'tablist');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.char-tab')].map(t => t.getAttribute('role'))),
    ['tab', 'tab', 'tab', 'tab']);
  assert.deepEqual(await page.evaluate(tabState), expectedTabs(0), '키니 is active at start');
  await page.fill('#level', '42');
  await page.click('#tab-prea');
  assert.deepEqual(await page.evaluate(tabState), expectedTabs(2));
  await page.evaluate(() => switchChar('sharin'));
  assert.deepEqual(await page.evaluate(tabState), expectedTabs(3));
  await page.press('#tab-sharin', 'ArrowRight');
  assert.deepEqual(await page.evaluate(tabState), expectedTabs(0), 'arrow keys wrap around the tab list');
  await page.press('#tab-kini', 'ArrowLeft');
  assert.deepEqual(await page.evaluate(tabState), expectedTabs(3));
  await page.press('#tab-sharin', 'Home');
  assert.deepEqual(await page.evaluate(tabState), expectedTabs(0));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-kini', 'focus follows the tab');
  assert.equal((await page.element('#level')).value, '42', 'hidden panels keep their values');
});

pageTest('the drop zone opens the chooser on click, Enter and Space, and can take focus', async page => {
  // Count the clicks that reach the file input; cancelling them keeps a real dialog closed.
  await page.evaluate(() => {
    window.chooserOpened = 0;
    document.getElementById('fileInput').addEventListener('click', e => {
      window.chooserOpened++;
      e.preventDefault();
    });
  });
  const opened = () => page.evaluate(() => window.chooserOpened);
  await page.click('#dropZone');
  assert.equal(await opened(), 1, 'a click opens the chooser once');
  await page.click('#fileName');
  assert.equal(await opened(), 2, 'a click on the file-name line too');
  await page.press('#dropZone', 'Enter');
  assert.equal(await opened(), 3);
  await page.press('#dropZone', ' ');
  assert.equal(await opened(), 4);
  assert.deepEqual(await page.evaluate(() => {
    const zone = document.getElementById('dropZone');
    return [zone.tabIndex, zone.getAttribute('role'), document.activeElement === zone];
  }), [0, 'button', true]);
});

pageTest('a drag over the drop zone lights it up until it leaves or drops', async page => {
  const background = type => page.evaluate(async eventType => {
    const zone = document.getElementById('dropZone');
    zone.dispatchEvent(new DragEvent(eventType, { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() }));
    getComputedStyle(zone).backgroundColor; // starts the transition, if any
    await Promise.all(zone.getAnimations().map(transition => transition.finished));
    return getComputedStyle(zone).backgroundColor;
  }, type);
  const rest = 'rgb(255, 240, 245)';
  const lit = 'rgb(255, 228, 239)';
  assert.equal(await background('dragover'), lit);
  assert.equal(await background('dragleave'), rest);
  await background('dragover');
  assert.equal(await background('drop'), rest);
  assert.deepEqual(await page.element('#fileName'), { text: '선택된 파일 없음', className: 'file-name', disabled: false,
    value: null }, 'a drop without a file loads nothing');
});

pageTest('every status kind has its own colours', async page => {
  const cases = [['info', 'rgb(85, 85, 85)', 'rgb(245, 245, 245)'], ['ok', 'rgb(10, 122, 62)', 'rgb(212, 245, 226)'],
    ['err', 'rgb(165, 0, 0)', 'rgb(255, 224, 224)']];
  for (const [kind, color, background] of cases) {
    const got = await page.evaluate(k => {
      setStatus(`message <b>${k}</b>`, k);
      const line = document.getElementById('status');
      return [line.className, line.textContent, getComputedStyle(line).color, getComputedStyle(line).backgroundColor];
    }, kind);
    assert.deepEqual(got, [`status ${kind}`, `message <b>${kind}</b>`, color, background]);
  }
  await page.evaluate(() => setStatus('plain'));
  assert.equal((await page.element('#status')).className, 'status info', 'no kind means info');
});

function panelBox() {
  const box = document.querySelector('.panel').getBoundingClientRect();
  const cells = [...document.querySelectorAll('#panel-kini .stat-grid > .field-row')].map(r => r.getBoundingClientRect());
  return { left: Math.round(box.left), width: Math.round(box.width), viewport: document.documentElement.clientWidth,
    gridColumns: new Set(cells.map(c => Math.round(c.left))).size, gridRows: new Set(cells.map(c => Math.round(c.top))).size,
    overflowX: document.documentElement.scrollWidth > document.documentElement.clientWidth };
}

pageTest('at the window size the panel is 560px wide and centred', async page => {
  const box = await page.evaluate(panelBox);
  assert.equal(box.width, 560);
  assert.ok(Math.abs(box.left * 2 + box.width - box.viewport) <= 1, `centred: ${JSON.stringify(box)}`);
  assert.deepEqual([box.gridColumns, box.gridRows], [2, 3], 'level and experience share the first line');
});

pageTest('a narrow window shrinks the panel and keeps two stat columns', async page => {
  const box = await page.evaluate(panelBox);
  assert.ok(box.width < 560 && box.width <= box.viewport, `shrunk: ${JSON.stringify(box)}`);
  assert.deepEqual([box.gridColumns, box.gridRows, box.overflowX], [2, 3, false]);
}, { viewport: { width: 360, height: 600 } });
