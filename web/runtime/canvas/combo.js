// An editable drop-down: a text field with a list under it (the text
// toolbar's font family and size). Choosing a row or pressing Enter in the
// field hands the value to `choose`; rows may be headings or actions.

export class Combo {
  // `rows`: [{value, label?, heading?, action?, font?}], or a function
  // giving them when the list opens.
  constructor({ name, label, rows, choose, width = 120 }) {
    this.rows = rows;
    this.choose = choose;
    this.node = document.createElement('span');
    this.node.className = 'combo';
    this.node.dataset.name = name;
    this.field = document.createElement('input');
    this.field.className = 'combo-field';
    this.field.setAttribute('aria-label', label);
    this.field.title = label;
    this.field.style.width = `${width}px`;
    this.button = document.createElement('button');
    this.button.type = 'button';
    this.button.className = 'combo-open';
    this.button.tabIndex = -1;
    this.button.setAttribute('aria-label', label);
    this.list = null;
    this.node.append(this.field, this.button);
    this.button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (this.list) this.close();
      else this.open();
    });
    this.field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        this.close();
        const value = this.field.value.trim();
        if (value !== '') this.choose({ value });
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        this.close();
        this.choose(null);
      } else if (event.key === 'ArrowDown' && !this.list) {
        event.preventDefault();
        this.open();
      }
    });
  }

  set value(text) {
    if (document.activeElement !== this.field) this.field.value = text ?? '';
  }

  open() {
    this.close();
    const rows = typeof this.rows === 'function' ? this.rows() : this.rows;
    const list = document.createElement('div');
    list.className = 'combo-list';
    for (const row of rows) {
      const item = document.createElement(row.heading ? 'div' : 'button');
      item.className = row.heading ? 'combo-heading' : 'combo-row';
      item.textContent = row.label ?? row.value;
      if (!row.heading) {
        item.type = 'button';
        item.dataset.value = row.value;
        if (row.font) item.style.fontFamily = row.font;
        item.addEventListener('pointerdown', (event) => event.preventDefault());
        item.addEventListener('click', () => {
          this.close();
          this.choose(row);
        });
      }
      list.appendChild(item);
    }
    this.node.appendChild(list);
    this.list = list;
  }

  close() {
    this.list?.remove();
    this.list = null;
  }
}
